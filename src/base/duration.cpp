/*
 * Writes a millisecond count as a readable duration, its form picked by the number of whole
 * seconds.
 */
#include "base/duration.h"

#include "base/str.h"

namespace duration {

std::string ticks_to_text(int64_t ms) {
  // INT64_MIN has no positive counterpart, so it is shown as INT64_MAX.
  if (ms < 0) return str::cat({"-", ticks_to_text(ms == INT64_MIN ? INT64_MAX : -ms)});
  if (ms == 0) ms = 1;
  const int64_t s = ms / 1000;
  if (s == 0) return "less than 1 second";
  if (s < 60) return str::cat({str::num(s), " second", s == 1 ? "" : "s"});
  if (s < 3600) return str::cat({str::num(ms / 60000), ":", str::zero_padded(s % 60, 2)});
  const std::string clock = str::cat({":", str::zero_padded(s / 60 % 60, 2), ":", str::zero_padded(s % 60, 2)});
  // Exactly 86400 seconds still reads "24:00:00"; days appear only above that.
  if (s <= 86400) return str::cat({str::num(ms / 3600000), clock});
  const int64_t days = ms / 86400000;
  return str::cat({str::num(days), " Day", days > 1 ? "s" : "", " + ", str::num(s / 3600 % 24), clock});
}

}  // namespace duration
