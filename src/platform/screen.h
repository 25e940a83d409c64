// Pictures of the screen.
#pragma once

#include <cstdint>
#include <string>

namespace platform::screen {

// Saves the whole screen as a bitmap file (replacing the file): the 14-byte file header, the
// 40-byte bitmap information header for the display's depth (24 or 32 bits a pixel) and the
// pixel rows. False with the reason when there is no screen or the file cannot be written.
bool save_screen_bmp(const std::string& path, std::string* error);

// Screen pixels, corners in either order.
struct Area {
  int left = 0, top = 0, right = 0, bottom = 0;
};
// A picture of part of the screen: the window's rectangle when window is not 0; else the area
// when it is given and more than 1 pixel wide and high; else the whole screen. With a path it
// is saved as a bitmap file as save_screen_bmp does; with an empty path it goes to the
// clipboard as a bitmap. False with the reason when there is no screen or the picture cannot
// be stored.
bool save_screen_image(uintptr_t window, const Area* area, const std::string& path,
                       std::string* error);
// True when the handle names a visible window.
bool is_visible_window(uintptr_t window);
// The window the user works in (0 when none).
uintptr_t foreground_window();

}  // namespace platform::screen
