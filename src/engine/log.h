// The run log: one file, appended line by line (open, append, close), written when the log
// level is above 0.
#pragma once

#include <string_view>

namespace engine {

// Writes one line (CR LF is added) when the log level is above 0. The text is written as it
// stands; it is never used as a format.
void log_line(std::string_view line);
// The log level of the current run (0 = off; 2 and above adds skipped steps, returns, traces).
int log_level();

}  // namespace engine
