/*
 * Windows timing: the 32-bit millisecond tick count, a 64-bit count built from it, the performance
 * counter, sleeping and the local wall-clock time.
 */
#include "platform/clock.h"
#include "platform/clock_system.h"

#include <windows.h>

namespace platform::clock {

uint32_t system_tick_count() { return GetTickCount(); }

uint64_t system_tick_count64() {
  // GetTickCount64 is missing before Vista; extend the 32-bit count instead.
  static volatile LONG high = 0;
  static volatile DWORD last = 0;
  DWORD now = GetTickCount();
  // A reading smaller than the last one means the 32-bit count wrapped, about every 49.7 days, so
  // the high word goes up by one. Calls must come at least once per wrap for this to see it.
  if (now < last) InterlockedIncrement(&high);
  last = now;
  return (uint64_t(uint32_t(high)) << 32) | now;
}

uint64_t performance_counter() {
  LARGE_INTEGER count;
  // Returns 0 when the counter cannot be read.
  if (!QueryPerformanceCounter(&count)) return 0;
  return uint64_t(count.QuadPart);
}

void system_sleep_ms(uint32_t ms) { Sleep(ms); }

LocalTime local_time() {
  SYSTEMTIME st;
  GetLocalTime(&st);
  return {st.wYear, st.wMonth, st.wDay, st.wHour, st.wMinute, st.wSecond, st.wMilliseconds, st.wDayOfWeek};
}

}  // namespace platform::clock
