// The tick count and sleeping, with a fake clock that tests can switch on. OS-independent.
#include "platform/clock.h"

#include <atomic>

#include "platform/clock_system.h"

namespace platform::clock {

namespace {
std::atomic<bool> g_fake{false};
std::atomic<uint64_t> g_fake_now{0};
}  // namespace

uint32_t tick_count() { return g_fake.load(std::memory_order_relaxed) ? uint32_t(g_fake_now.load()) : system_tick_count(); }

uint64_t tick_count64() { return g_fake.load(std::memory_order_relaxed) ? g_fake_now.load() : system_tick_count64(); }

void sleep_ms(uint32_t ms) {
  if (g_fake.load(std::memory_order_relaxed)) {
    g_fake_now += ms;
    return;
  }
  system_sleep_ms(ms);
}

void use_fake_clock(uint64_t start) {
  g_fake_now = start;
  g_fake = true;
}

void use_system_clock() { g_fake = false; }

}  // namespace platform::clock
