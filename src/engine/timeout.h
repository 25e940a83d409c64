// The time-out of a step: its <timeout> text, expanded and read as a number of seconds.
#pragma once

#include <string_view>

namespace engine {

double step_timeout_seconds(int document, int index);
// A number at the start of a text ("1.5", " -2", "3 seconds"); 0 when there is none.
double number_value(std::string_view text);

}  // namespace engine
