#include "platform/screen.h"

namespace platform::screen {

bool save_screen_bmp(const std::string&, std::string* error) {
  if (error) *error = "no screen to capture on this system";
  return false;
}

}  // namespace platform::screen

namespace platform::screen {

bool save_screen_image(uintptr_t, const Area*, const std::string&, std::string* error) {
  if (error) *error = "no screen to capture on this system";
  return false;
}

bool is_visible_window(uintptr_t) { return false; }
uintptr_t foreground_window() { return 0; }

}  // namespace platform::screen

namespace platform::screen {

namespace {
constexpr const char* kNoScreen = "Reading the screen is not available on this platform";
}  // namespace

Size screen_size() { return {}; }
int display_bits() { return 0; }

bool grab_screen(Rows*, std::string* error) {
  if (error) *error = kNoScreen;
  return false;
}

bool read_pixel(int, int, uint32_t*) { return false; }

bool load_picture_file(const std::string&, Rows*, std::string* error) {
  if (error) *error = "Reading pictures other than bitmap files is not available on this platform";
  return false;
}

}  // namespace platform::screen
