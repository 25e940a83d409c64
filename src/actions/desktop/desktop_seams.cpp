// Placeholders until the process and screen-search parts land.
#include "actions/desktop/desktop.h"

#include "engine/log.h"
#include "engine/run.h"

namespace desktop {

// Where no processes can be listed, callers get an empty list, and every process query answers
// false.
std::vector<ProcessEntry> list_processes() { return {}; }
bool process_running(std::string_view) { return false; }
// Every search ends as not found, with the step error set as the reason.
bool search_screen_for_step(int, int, ScreenMatch*) {
  engine::set_step_error("The screen cannot be searched yet");
  return false;
}
// The pixel check answers false and leaves a log line instead of a colour comparison.
bool pixel_equals(int, int, int, int, std::string_view) {
  engine::log_line("    Screen pixels cannot be read here");
  return false;
}

}  // namespace desktop
