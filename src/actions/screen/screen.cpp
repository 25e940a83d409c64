// Pixel and image search on the screen. Not built yet: every search fails with a step error
// that says so, and the actions and conditions that need one fail with it.
#include "actions/screen/screen.h"

#include "run/run.h"

namespace actions::screen {

namespace {
constexpr std::string_view kNotYet = "Searching the screen for pixels and images is not available yet";
}  // namespace

Search search_screen_for_step(const engine::StepCall&, ScreenMatch*) {
  run::set_step_fault(kNotYet);
  return Search::kUnavailable;
}

Search pixel_equals(const engine::StepCall&, int, int, std::string_view) {
  run::set_step_fault(kNotYet);
  return Search::kUnavailable;
}

}  // namespace actions::screen
