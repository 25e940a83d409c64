// The time-out of a step: its <timeout> text, expanded and evaluated as a number of seconds.
#pragma once

#include <string_view>

namespace engine {

double step_timeout_seconds(int document, int index);
// An expanded time-out text as a number ("1.5", "=2*3"); 0 when it holds none.
double seconds_value(std::string_view expanded);

}  // namespace engine
