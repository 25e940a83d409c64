// The polled waits: a condition tested again and again on the user-interface thread, at the
// main window's timers, while the run thread waits for the answer.
//
// The run thread arms the wait (on the user-interface thread: the timers 32876 poll and
// 32878 time-out) and parks (engine::suspend_run_thread). Each poll tests the condition
// (checks.h) and either ends the wait or arms the next poll; the folder watcher ends a folder
// wait through timer 32877 (changed) or 32878 (the watch failed); a stop request ends it
// unsatisfied. Every ending wakes the run thread. Without a main window (tools, unit tests)
// the waiting thread polls by itself at the same intervals.
#pragma once

#include <cstdint>

#include "actions/waits/checks.h"
#include "engine/step_call.h"

namespace actions::waits {

struct PolledResult {
  bool met = false;
  bool stop_key = false;  // the stop key ended the wait
  screen::ScreenMatch match;  // what a pixel or image wait found
};

// Runs the wait of this kind for the step until it is met, times out (timeout_ms; 0: no time
// limit) or a stop ends it. The step's run counter restarts at 0 and counts the polls.
PolledResult run_polled_wait(const engine::StepCall& call, Kind kind, uint32_t timeout_ms, const Scratch& start);

// Tests: caps every poll interval, so that waits of kinds polled every few seconds take less
// (0: the real intervals).
void cap_poll_interval_for_tests(uint32_t ms);

}  // namespace actions::waits
