// What the run does when a step fails: the step's failure mode (<onfail>) and its target.
#pragma once

#include <string>
#include <string_view>

#include "platform/clock.h"

namespace engine {

// Called by the run thread when a handler returned failure. Returns the 0-based index of the
// next step, or a negative value to stop the run.
int apply_failure_mode(int document, int index);

// The per-step failure state (the retry counter); cleared when the run comes to another step.
void reset_failure_state();
// Forgets when the last failure box was shown (a new run, or a test).
void reset_failure_boxes();

// The failure screenshot's file: the log file path without its extension, then
// " [Step n] FAILURE yyyy-mm-dd_hhmmss.bmp".
std::string screenshot_path(std::string_view log_path, int step_number,
                            const platform::clock::LocalTime& at);

}  // namespace engine
