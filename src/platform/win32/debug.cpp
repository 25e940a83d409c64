/*
 * Sends debug text both to a sink the program can install and to the debugger through
 * OutputDebugStringA, and appends lines to a list box pane.
 */
#include "platform/debug.h"

#include <mutex>
#include <string>

#include <windows.h>

namespace platform::debug {

namespace {
std::mutex g_sink_lock;
Sink g_sink;
}  // namespace

void set_sink(Sink sink) {
  std::lock_guard<std::mutex> hold(g_sink_lock);
  g_sink = std::move(sink);
}

void output(std::string_view text) {
  {
    std::lock_guard<std::mutex> hold(g_sink_lock);
    // The sink runs while the mutex is held, so a sink must not call set_sink or output itself.
    if (g_sink) g_sink(text);
  }
  std::string copy(text);
  OutputDebugStringA(copy.c_str());
}

}  // namespace platform::debug

namespace platform::debug {

bool append_to_pane(uintptr_t list, std::string_view line) {
  HWND w = reinterpret_cast<HWND>(list);
  if (!IsWindow(w)) return false;
  std::string copy(line);
  LRESULT at = SendMessageA(w, LB_INSERTSTRING, WPARAM(-1), reinterpret_cast<LPARAM>(copy.c_str()));
  if (at < 0) return false;
  // Scrolls the list so the new line is the top visible item.
  SendMessageA(w, LB_SETTOPINDEX, WPARAM(at), 0);
  return true;
}

}  // namespace platform::debug
