#include "platform/clipboard.h"

#include <atomic>
#include <cstring>

#include <windows.h>

namespace platform::clipboard {

namespace {
// Another program may hold the clipboard for a moment; try a few times.
bool open() {
  for (int i = 0; i < 10; ++i) {
    if (OpenClipboard(nullptr)) return true;
    Sleep(20);
  }
  return false;
}

std::atomic<Fault> g_fault{Fault::kNone};

// True (once) when a test asked this call to fail: kOpen fails any call, kGet and kSet theirs.
bool fault(Fault kind) {
  Fault now = g_fault.load(std::memory_order_relaxed);
  if (now != kind && now != Fault::kOpen) return false;
  return g_fault.compare_exchange_strong(now, Fault::kNone);
}
}  // namespace

bool get_text(std::string* text) {
  text->clear();
  if (fault(Fault::kGet)) return false;
  if (!open()) return false;
  HANDLE h = GetClipboardData(CF_TEXT);
  if (h) {
    const char* p = static_cast<const char*>(GlobalLock(h));
    if (p) {
      text->assign(p, strnlen(p, GlobalSize(h)));
      GlobalUnlock(h);
    }
  }
  CloseClipboard();
  return true;
}

bool set_text(std::string_view text) {
  if (fault(Fault::kSet)) return false;
  if (!open()) return false;
  EmptyClipboard();
  bool ok = true;
  if (!text.empty()) {
    HGLOBAL mem = GlobalAlloc(GMEM_MOVEABLE, text.size() + 1);
    ok = mem != nullptr;
    if (ok) {
      char* p = static_cast<char*>(GlobalLock(mem));
      std::memcpy(p, text.data(), text.size());
      p[text.size()] = 0;
      GlobalUnlock(mem);
      ok = SetClipboardData(CF_TEXT, mem) != nullptr;
      if (!ok) GlobalFree(mem);
    }
  }
  CloseClipboard();
  return ok;
}

bool clear() {
  if (fault(Fault::kSet)) return false;
  if (!open()) return false;
  EmptyClipboard();
  CloseClipboard();
  return true;
}

void inject_fault(Fault fault) { g_fault = fault; }

}  // namespace platform::clipboard
