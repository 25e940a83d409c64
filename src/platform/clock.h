// Time: tick counts, sleeping, wall-clock time.
#pragma once

#include <cstdint>

namespace platform::clock {

uint32_t tick_count();         // milliseconds since some start, wraps like the system's
uint64_t tick_count64();
// The high-resolution counter's reading; 0 where the system has none.
uint64_t performance_counter();
void sleep_ms(uint32_t ms);

struct LocalTime {
  int year, month, day, hour, minute, second, millisecond, weekday;  // weekday 0 = Sunday
};
LocalTime local_time();

// Tests: while the fake clock is on, the tick counts read it and sleeping advances it by the
// time asked instead of waiting. Off again with use_system_clock().
void use_fake_clock(uint64_t start);
void use_system_clock();

}  // namespace platform::clock
