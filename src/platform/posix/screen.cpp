/*
 * Stands in for screen reading on POSIX, where none of it is available. Queries answer with false,
 * zero or an empty size, and every capture, clipboard or picture-loading call fails. When the
 * caller passes a non-null error pointer, it gets a fixed message. Callers must check the returned
 * bool rather than the output rows.
 */
#include "platform/screen.h"

namespace platform::screen {

namespace {
constexpr const char* kNoScreen = "Reading the screen is not available on this platform";
}  // namespace

bool is_visible_window(uintptr_t) { return false; }
uintptr_t foreground_window() { return 0; }

Size screen_size() { return {}; }
int display_bits() { return 0; }

bool grab_screen(Rows*, std::string* error) {
  if (error) *error = kNoScreen;
  return false;
}

bool grab_area(const Area&, Rows*, std::string* error) {
  if (error) *error = kNoScreen;
  return false;
}

bool is_listview(uintptr_t) { return false; }

bool grab_listview(uintptr_t, Rows*, std::string* error) {
  if (error) *error = kNoScreen;
  return false;
}

void repaint_all() {}
// A fixed colour value, since there is no system setting to read here.
uint32_t button_shadow_colour() { return 0x808080; }

bool picture_to_clipboard(const Rows&, std::string* error) {
  if (error) *error = "Pictures on the clipboard are not available on this platform";
  return false;
}

bool read_pixel(int, int, uint32_t*) { return false; }

bool load_picture_file(const std::string&, Rows*, std::string* error) {
  if (error) *error = "Reading pictures other than bitmap files is not available on this platform";
  return false;
}

}  // namespace platform::screen
