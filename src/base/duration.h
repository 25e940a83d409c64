// Durations as a person reads them, in the run log's summary and in the text functions.
#pragma once

#include <cstdint>
#include <string>

namespace duration {

// "less than 1 second", "5 seconds", "1:01", "1:00:00", "1 Day + 1:01:01", "2 Days + ...";
// a negative duration gets a leading "-".
std::string ticks_to_text(int64_t ms);

}  // namespace duration
