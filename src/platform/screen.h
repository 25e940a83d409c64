// Pictures of the screen: its size, its pixels, copies of the whole screen, of an area or of a
// list view, the clipboard as a place for pictures, and reading picture files that only the
// system can decode.
#pragma once

#include <cstdint>
#include <string>

namespace platform::screen {

// Screen pixels, corners in either order.
struct Area {
  int left = 0, top = 0, right = 0, bottom = 0;
};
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

// The rows of an area of the screen (corners in order, right and bottom edges excluded) in
// the form grab_screen gives. False with the reason when the area is empty or cannot be read.
bool grab_area(const Area& area, Rows* out, std::string* error);

// True when the window is a list view control (a "SysListView" class).
bool is_listview(uintptr_t window);
// The whole of a list view, rows that are scrolled out of sight included: the list is
// scrolled page by page and each page is copied below the previous one; the width is the
// columns' total width (up to 100 columns), limited to the window. The list is scrolled back
// afterwards. Rows as grab_screen gives them; false with the reason when it cannot be read.
bool grab_listview(uintptr_t window, Rows* out, std::string* error);

// Has every window repaint itself now.
void repaint_all();
// The system's colour of button shadows (red in the low byte).
uint32_t button_shadow_colour();
// Puts a picture (rows as grab_screen gives them) on the clipboard as a bitmap. False with
// the reason when the clipboard cannot be opened or refuses it.
bool picture_to_clipboard(const Rows& rows, std::string* error);

// The colour of one screen pixel (red in the low byte); false outside the screen or where the
// screen cannot be read.
bool read_pixel(int x, int y, uint32_t* colour);

// A picture file in a format the system decodes (JPG, GIF and others), drawn at its own size
// into a bitmap of the display's depth and returned as 32-bit rows, top-down (bits is the
// display's depth). False with the reason when the file cannot be read or decoded.
bool load_picture_file(const std::string& path, Rows* out, std::string* error);

}  // namespace platform::screen
