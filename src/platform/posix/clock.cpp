/*
 * Clocks on this system, all from the monotonic clock except local_time: a millisecond tick, a
 * nanosecond counter, a sleep that lasts its full time, and the local wall time with milliseconds
 * and a weekday where 0 is Sunday.
 */
#include "platform/clock.h"
#include "platform/clock_system.h"

#include <ctime>
#include <sys/time.h>

namespace platform::clock {

uint64_t system_tick_count64() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return uint64_t(ts.tv_sec) * 1000u + uint64_t(ts.tv_nsec) / 1000000u;
}

uint64_t performance_counter() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return uint64_t(ts.tv_sec) * 1000000000u + uint64_t(ts.tv_nsec);
}

// Keeps the low 32 bits, so the value wraps to 0 about every 49.7 days.
uint32_t system_tick_count() { return uint32_t(system_tick_count64()); }

void system_sleep_ms(uint32_t ms) {
  timespec ts{time_t(ms / 1000), long(ms % 1000) * 1000000L};
  // Each interrupted wait resumes with the time still left.
  while (nanosleep(&ts, &ts) != 0) {
  }
}

LocalTime local_time() {
  timeval tv;
  gettimeofday(&tv, nullptr);
  tm t;
  time_t s = tv.tv_sec;
  localtime_r(&s, &t);
  return {t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec,
          int(tv.tv_usec / 1000), t.tm_wday};
}

}  // namespace platform::clock
