// Where windows are on the screen: what the mouse needs to aim at a window or to place a
// point relative to one. Windows are handles as integers; 0 is none.
#pragma once

#include <cstdint>

namespace platform::wingeom {

// Screen pixels: left, top, right, bottom.
struct Rect {
  int32_t left = 0, top = 0, right = 0, bottom = 0;
};

bool is_window(uintptr_t window);
// The window rectangle in screen pixels; false when the handle is not a window.
bool window_rect(uintptr_t window, Rect* rect);
// The window has the visible style bit and it and its parents are shown.
bool is_shown(uintptr_t window);
uintptr_t foreground_window();

}  // namespace platform::wingeom
