#include "platform/playback.h"

#include <atomic>

#include <windows.h>

namespace platform::playback {

namespace {

std::atomic<HHOOK> g_hook{nullptr};
std::atomic<Procedure> g_procedure{nullptr};

LRESULT CALLBACK journal_procedure(int code, WPARAM wp, LPARAM lp) {
  Procedure procedure = g_procedure.load();
  if (procedure && code == HC_GETNEXT && lp) {
    auto* record = reinterpret_cast<EVENTMSG*>(lp);
    JournalEvent event{record->message, record->paramL, record->paramH, record->time,
                       reinterpret_cast<uintptr_t>(record->hwnd)};
    const intptr_t result = procedure(Call::kGetNext, &event);
    record->message = event.message;
    record->paramL = event.param_l;
    record->paramH = event.param_h;
    record->time = event.time;
    record->hwnd = reinterpret_cast<HWND>(event.window);
    return LRESULT(result);
  }
  if (procedure && code == HC_SKIP) return LRESULT(procedure(Call::kSkip, nullptr));
  return CallNextHookEx(g_hook.load(), code, wp, lp);
}

}  // namespace

bool install(Procedure procedure) {
  if (g_hook.load()) return true;
  g_procedure = procedure;
  HHOOK hook = SetWindowsHookExA(WH_JOURNALPLAYBACK, journal_procedure, GetModuleHandleA(nullptr), 0);
  if (!hook) return false;
  g_hook = hook;
  return true;
}

void remove() {
  HHOOK hook = g_hook.exchange(nullptr);
  if (hook) UnhookWindowsHookEx(hook);
}

bool installed() { return g_hook.load() != nullptr; }

}  // namespace platform::playback
