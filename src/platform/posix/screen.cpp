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
