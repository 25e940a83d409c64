#include "platform/wingeom.h"

#include <windows.h>

namespace platform::wingeom {

namespace {
HWND handle(uintptr_t window) { return reinterpret_cast<HWND>(window); }
}  // namespace

bool is_window(uintptr_t window) { return window && IsWindow(handle(window)); }

bool window_rect(uintptr_t window, Rect* rect) {
  RECT r;
  if (!is_window(window) || !GetWindowRect(handle(window), &r)) return false;
  *rect = {int32_t(r.left), int32_t(r.top), int32_t(r.right), int32_t(r.bottom)};
  return true;
}

bool is_shown(uintptr_t window) {
  if (!is_window(window)) return false;
  return (GetWindowLongA(handle(window), GWL_STYLE) & WS_VISIBLE) && IsWindowVisible(handle(window));
}

uintptr_t foreground_window() { return reinterpret_cast<uintptr_t>(GetForegroundWindow()); }

}  // namespace platform::wingeom
