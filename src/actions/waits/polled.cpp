#include "actions/waits/polled.h"

#include <algorithm>
#include <atomic>
#include <mutex>

#include "engine/run_thread.h"
#include "engine/step_loop.h"
#include "platform/clock.h"
#include "platform/watch.h"
#include "run/hooks.h"
#include "run/run.h"
#include "run/shell.h"
#include "script/documents.h"

namespace actions::waits {

namespace {

// How long the run thread parks before it looks at the stop key and the stop flag again.
constexpr uint32_t kParkMs = 250;
// A timer for "at once" (the watcher's ending).
constexpr uint32_t kNowMs = 1;

std::atomic<uint32_t> g_cap_ms{0};

// The one pending wait of the process. Touched under the lock only: by the user-interface
// thread (polls, timers, stop hooks), the folder watcher's thread, and the waiting thread.
struct Pending {
  bool active = false;
  uint64_t generation = 0;
  int slot = -1, index = -1;
  Kind kind = Kind::kOther;
  bool timers = false;  // the main window's timers drive it
  bool met = false;
  bool stop_key = false;
  Scratch scratch;
  platform::watch::Watcher watcher = 0;
  // Without timers: when the next poll and the time-out are due.
  bool poll_armed = false;
  uint32_t poll_at = 0, poll_after = 0;
  bool has_deadline = false;
  uint32_t started = 0, timeout_ms = 0;
};

// Recursive: a poll on the user-interface thread may send messages to other windows, and the
// system delivers messages sent to the main window meanwhile (a stop, an ending wait).
std::recursive_mutex g_lock;
Pending g_wait;

uint32_t capped(uint32_t ms) {
  uint32_t cap = g_cap_ms.load();
  return cap ? std::min(ms, cap) : ms;
}

void arm_poll(uint32_t ms) {
  ms = capped(ms);
  if (g_wait.timers) {
    shell::start_timer(shell::kTimerWaitPoll, ms);
    return;
  }
  g_wait.poll_armed = true;
  g_wait.poll_at = platform::clock::tick_count();
  g_wait.poll_after = ms;
}

void disarm_poll() {
  if (g_wait.timers) shell::stop_timer(shell::kTimerWaitPoll);
  g_wait.poll_armed = false;
}

void stop_all_timers() {
  shell::stop_timer(shell::kTimerWaitPoll);
  shell::stop_timer(shell::kTimerWaitMet);
  shell::stop_timer(shell::kTimerWaitTimeout);
}

void end_watcher_locked() {
  platform::watch::cancel(g_wait.watcher);
  g_wait.watcher = 0;
}

// Ends the pending wait (under the lock) and wakes the waiting thread.
void end_locked(bool met) {
  if (!g_wait.active) return;
  g_wait.active = false;
  g_wait.met = met;
  end_watcher_locked();
  if (g_wait.timers) stop_all_timers();
  g_wait.poll_armed = false;
  engine::resume_run_thread();
}

// The folder watcher's answer, on its own thread.
void watcher_done(uint64_t generation, bool changed) {
  std::lock_guard<std::recursive_mutex> hold(g_lock);
  if (!g_wait.active || g_wait.generation != generation) return;
  if (g_wait.timers) {
    shell::start_timer(changed ? shell::kTimerWaitMet : shell::kTimerWaitTimeout, kNowMs);
    return;
  }
  end_locked(changed);
}

void start_watcher_locked(const std::string& folder) {
  uint64_t generation = g_wait.generation;
  g_wait.watcher = platform::watch::watch_folder(folder, [generation](bool changed) { watcher_done(generation, changed); });
  // No watcher at all: nothing will end the wait but its time-out.
}

void poll_locked() {
  disarm_poll();
  if (!g_wait.active) return;
  if (run::stop_requested()) {
    end_locked(false);
    return;
  }
  script::Step* step = script::document(g_wait.slot).steps.size() > size_t(g_wait.index)
                           ? &script::document(g_wait.slot).steps[size_t(g_wait.index)]
                           : nullptr;
  if (!step) {
    end_locked(false);
    return;
  }
  ++step->run_count;
  engine::StepCall call{g_wait.slot, g_wait.index, g_wait.timers, *step};
  g_wait.scratch.next_poll_ms = 0;
  auto start_watcher = [&call] { start_watcher_locked(call.text()); };
  Outcome outcome = check(g_wait.kind, call, &g_wait.scratch, start_watcher);
  if (!g_wait.active) return;  // ended while the poll ran
  if (outcome == Outcome::kMet) {
    end_locked(true);
  } else if (outcome == Outcome::kNotYet) {
    arm_poll(g_wait.scratch.next_poll_ms ? g_wait.scratch.next_poll_ms : next_poll_ms(g_wait.kind));
  }
}

// ---- the main window's timers (user-interface thread)

void on_poll_timer() {
  std::lock_guard<std::recursive_mutex> hold(g_lock);
  poll_locked();
}

void on_met_timer() {
  shell::stop_timer(shell::kTimerWaitMet);
  std::lock_guard<std::recursive_mutex> hold(g_lock);
  end_locked(true);
}

void on_timeout_timer() {
  shell::stop_timer(shell::kTimerWaitTimeout);
  std::lock_guard<std::recursive_mutex> hold(g_lock);
  end_locked(false);
}

// ---- the run's life

// A stop request ends the wait at once, unsatisfied; so does a forced stop.
void on_stop(int) {
  std::lock_guard<std::recursive_mutex> hold(g_lock);
  end_locked(false);
}

void on_end_watcher(int) {
  std::lock_guard<std::recursive_mutex> hold(g_lock);
  end_watcher_locked();
}

// The main window's timer handlers are registered once a run starts, so that no registration
// depends on the order of static start-up.
void register_timers(int) {
  static std::once_flag once;
  std::call_once(once, [] {
    shell::set_timer_handler(shell::kTimerWaitPoll, on_poll_timer);
    shell::set_timer_handler(shell::kTimerWaitMet, on_met_timer);
    shell::set_timer_handler(shell::kTimerWaitTimeout, on_timeout_timer);
  });
}

const bool g_registered = [] {
  run::add_hook(run::Hook::kRunStart, register_timers);
  run::add_hook(run::Hook::kStopRequested, on_stop);
  run::add_hook(run::Hook::kCloseMessage, on_stop);
  run::add_hook(run::Hook::kEndWatcher, on_end_watcher);
  return true;
}();

// ---- the waiting thread

void arm(const engine::StepCall& call, Kind kind, uint32_t timeout_ms, const Scratch& start, bool timers) {
  std::lock_guard<std::recursive_mutex> hold(g_lock);
  end_watcher_locked();
  Pending fresh;
  fresh.active = true;
  fresh.generation = g_wait.generation + 1;
  fresh.slot = call.slot;
  fresh.index = call.index;
  fresh.kind = kind;
  fresh.timers = timers;
  fresh.scratch = start;
  fresh.started = platform::clock::tick_count();
  g_wait = fresh;
  script::document(call.slot).steps[size_t(call.index)].run_count = 0;
  if (timers) {
    stop_all_timers();
    if (timeout_ms) shell::start_timer(shell::kTimerWaitTimeout, timeout_ms);
  } else {
    g_wait.has_deadline = timeout_ms > 0;
    g_wait.timeout_ms = timeout_ms;
  }
  arm_poll(first_poll_ms(kind));
}

// One turn of a wait that polls on its own thread: a stop, the time-out, a poll that is due,
// or a park until the next of them.
void own_turn() {
  uint32_t park = kParkMs;
  {
    std::lock_guard<std::recursive_mutex> hold(g_lock);
    if (!g_wait.active) return;
    uint32_t now = platform::clock::tick_count();
    if (run::stop_requested()) {
      end_locked(false);
      return;
    }
    if (run::stop_key_pressed()) {
      g_wait.stop_key = true;
      end_locked(false);
      return;
    }
    if (g_wait.has_deadline) {
      uint32_t passed = now - g_wait.started;
      if (passed >= g_wait.timeout_ms) {
        end_locked(false);
        return;
      }
      park = std::min(park, g_wait.timeout_ms - passed);
    }
    if (g_wait.poll_armed) {
      uint32_t passed = now - g_wait.poll_at;
      if (passed >= g_wait.poll_after) {
        poll_locked();
        return;
      }
      park = std::min(park, g_wait.poll_after - passed);
    }
  }
  engine::suspend_run_thread(std::max<uint32_t>(park, 1));
}

bool ended(uint64_t generation) {
  std::lock_guard<std::recursive_mutex> hold(g_lock);
  return !g_wait.active || g_wait.generation != generation;
}

// Ends the wait from the waiting thread through the user-interface thread.
void end_from_run_thread(bool stop_key) {
  auto end = [stop_key] {
    std::lock_guard<std::recursive_mutex> hold(g_lock);
    if (g_wait.active) g_wait.stop_key = stop_key;
    end_locked(false);
    return 1;
  };
  // Without the main window (it is closing) the timers are gone with it.
  if (!shell::run_on_ui_thread(end)) end();
}

}  // namespace

PolledResult run_polled_wait(const engine::StepCall& call, Kind kind, uint32_t timeout_ms, const Scratch& start) {
  bool timers = shell::main_window() != 0 && !call.on_ui;
  if (timers) {
    if (!shell::run_on_ui_thread([&] {
          arm(call, kind, timeout_ms, start, true);
          return 1;
        }))
      return {};
  } else {
    arm(call, kind, timeout_ms, start, false);
  }
  uint64_t generation;
  {
    std::lock_guard<std::recursive_mutex> hold(g_lock);
    generation = g_wait.generation;
  }
  while (!ended(generation)) {
    if (!timers) {
      own_turn();
      continue;
    }
    if (engine::run_disowned()) return {};
    if (run::stop_key_pressed()) {
      end_from_run_thread(true);
    } else if (run::stop_requested()) {
      end_from_run_thread(false);
    } else {
      engine::suspend_run_thread(kParkMs);
    }
  }
  std::lock_guard<std::recursive_mutex> hold(g_lock);
  PolledResult r;
  if (g_wait.generation != generation) return r;
  r.met = g_wait.met;
  r.stop_key = g_wait.stop_key;
  r.match = g_wait.scratch.match;
  return r;
}

void cap_poll_interval_for_tests(uint32_t ms) { g_cap_ms = ms; }

}  // namespace actions::waits
