// The system's own clock, which each platform implements; platform/clock.cpp puts the test
// clock in front of it.
#pragma once

#include <cstdint>

namespace platform::clock {

uint32_t system_tick_count();
uint64_t system_tick_count64();
void system_sleep_ms(uint32_t ms);

}  // namespace platform::clock
