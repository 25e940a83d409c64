// No desktop here: there is no display to read or set.
#include "platform/display.h"

namespace platform::display {

namespace {

bool none(std::string* error) {
  *error = "There is no display on this platform";
  return false;
}

}  // namespace

bool available() { return false; }
bool video_memory(uint32_t* bytes, std::string* error) {
  *bytes = 0;
  return none(error);
}
bool refresh_rate(uint32_t* hertz, std::string* error) {
  *hertz = 0;
  return none(error);
}
ModeChange change_mode(const Mode&, std::string* error) {
  none(error);
  return ModeChange::kRefused;
}
bool set_screen_saver_active(bool, std::string* error) { return none(error); }

}  // namespace platform::display
