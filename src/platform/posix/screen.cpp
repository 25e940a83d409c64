#include "platform/screen.h"

namespace platform::screen {

bool save_screen_bmp(const std::string&, std::string* error) {
  if (error) *error = "no screen to capture on this system";
  return false;
}

}  // namespace platform::screen
