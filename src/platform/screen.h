// Pictures of the screen: its size, its pixels, saving it, and reading picture files that
// only the system can decode.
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

// The screen's size in pixels. With one monitor, the primary screen. With two or more, the
// first two monitors side by side (the one further left first): from the first's left edge to
// the second's right edge, and from the first's top edge to the second's bottom edge or the
// full-screen height, whichever is larger. The monitors are looked up once. 0 x 0 where there
// is no screen.
struct Size {
  int width = 0, height = 0;
};
Size screen_size();

// Bits per pixel of the display (0 where there is no screen).
int display_bits();

// The average character width of the screen's default font, in pixels (0 where there is no
// screen).
int average_char_width();

// The rows of the whole screen (screen_size) as the display holds them: 16 bits a pixel
// (5-5-5), 24 or 32 (blue, green, red bytes; 32 for any other display depth), bottom-up rows
// padded to 4 bytes, as a device-independent bitmap keeps them. False with the reason when
// the screen cannot be copied.
struct Rows {
  int width = 0, height = 0, bits = 0;
  std::string bytes;
};
bool grab_screen(Rows* out, std::string* error);

// The colour of one screen pixel (red in the low byte); false outside the screen or where the
// screen cannot be read.
bool read_pixel(int x, int y, uint32_t* colour);

// A picture file in a format the system decodes (JPG, GIF and others), drawn at its own size
// into a bitmap of the display's depth and returned as 32-bit rows, top-down (bits is the
// display's depth). False with the reason when the file cannot be read or decoded.
bool load_picture_file(const std::string& path, Rows* out, std::string* error);

}  // namespace platform::screen
