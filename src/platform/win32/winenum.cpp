#include "platform/winenum.h"

#include <windows.h>

namespace platform::winenum {

namespace {
HWND as_hwnd(uintptr_t window) { return reinterpret_cast<HWND>(window); }
uintptr_t as_handle(HWND window) { return reinterpret_cast<uintptr_t>(window); }
}  // namespace

uintptr_t top_window() { return as_handle(GetTopWindow(nullptr)); }
uintptr_t foreground_window() { return as_handle(GetForegroundWindow()); }
uintptr_t first_child(uintptr_t window) { return as_handle(GetWindow(as_hwnd(window), GW_CHILD)); }
uintptr_t next_window(uintptr_t window) { return as_handle(GetWindow(as_hwnd(window), GW_HWNDNEXT)); }

bool is_application_window(uintptr_t window) {
  HWND w = as_hwnd(window);
  LONG style = GetWindowLongA(w, GWL_STYLE);
  return IsWindowVisible(w) && (style & (WS_DLGFRAME | WS_THICKFRAME)) != 0 && GetParent(w) == nullptr;
}

// Another process's window answers with its caption, so a hung window cannot stop the run.
std::string window_text(uintptr_t window) {
  int length = GetWindowTextLengthA(as_hwnd(window));
  if (length <= 0) return {};
  std::string text(size_t(length) + 1, '\0');
  int got = GetWindowTextA(as_hwnd(window), text.data(), length + 1);
  text.resize(size_t(got > 0 ? got : 0));
  return text;
}

}  // namespace platform::winenum
