/*
 * Keeps the state a run shares across threads in atomics, so the run thread, its handlers and
 * other threads can read and set each value without a lock. Only the step error text, a string,
 * sits behind a mutex, with an atomic flag beside it. Each value is loaded and stored on its own
 * with relaxed order, so none of them orders any other memory.
 */
#include "run/run.h"

#include <mutex>

#include "base/widths.h"
#include "platform/keys.h"

namespace run {

namespace {
std::mutex g_error_lock;
std::string g_step_error;
std::atomic<bool> g_error_set{false};  // lets the per-step clear skip the lock
std::atomic<bool> g_fault{false};
std::atomic<int32_t> g_next_step{-1};
std::atomic<int32_t> g_stop_flag{0};
std::atomic<int> g_stop_key{kDefaultStopKey};
std::atomic<uintptr_t> g_current_window{0};
}  // namespace

void set_step_error(std::string_view reason) {
  std::lock_guard<std::mutex> hold(g_error_lock);
  // The text is cut at width::kStepError bytes before it is stored.
  g_step_error.assign(reason.substr(0, width::kStepError));
  // The flag follows the text, so an empty reason leaves the error counted as unset.
  g_error_set.store(!g_step_error.empty(), std::memory_order_relaxed);
}

std::string step_error() {
  std::lock_guard<std::mutex> hold(g_error_lock);
  return g_step_error;
}

void clear_step_error() {
  // The per-step clear returns without taking the lock when neither a text nor a fault is set,
  // which is the common case.
  if (!g_error_set.load(std::memory_order_relaxed) && !g_fault.load(std::memory_order_relaxed)) return;
  std::lock_guard<std::mutex> hold(g_error_lock);
  g_step_error.clear();
  g_error_set.store(false, std::memory_order_relaxed);
  g_fault.store(false, std::memory_order_relaxed);
}

void set_step_fault(std::string_view reason) {
  set_step_error(reason);
  g_fault.store(true, std::memory_order_relaxed);
}

bool step_fault() { return g_fault.load(std::memory_order_relaxed); }

void set_next_step(int32_t index) { g_next_step.store(index, std::memory_order_relaxed); }
int32_t next_step() { return g_next_step.load(std::memory_order_relaxed); }

bool stop_requested() { return g_stop_flag.load(std::memory_order_relaxed) != 0; }
void request_stop() { g_stop_flag.store(1, std::memory_order_relaxed); }
void clear_stop() { g_stop_flag.store(0, std::memory_order_relaxed); }

int stop_key() { return g_stop_key.load(std::memory_order_relaxed); }
void set_stop_key(int virtual_key) { g_stop_key.store(virtual_key, std::memory_order_relaxed); }
bool stop_key_pressed() { return platform::keys::async_key_state(stop_key()); }

namespace {
std::atomic<bool> g_unattended{false};
std::atomic<int32_t> g_outcome{0};
}  // namespace

void set_unattended(bool on) { g_unattended = on; }
bool unattended() { return g_unattended; }
void note_run_outcome(int32_t exit_code) {
  int32_t none = 0;
  // Only the first nonzero outcome is kept: the exchange succeeds only while the value is 0, so
  // noting 1 and then 3 leaves 1.
  g_outcome.compare_exchange_strong(none, exit_code);
}
int32_t run_outcome() { return g_outcome; }

uintptr_t current_window() { return g_current_window.load(); }
void set_current_window(uintptr_t window) { g_current_window.store(window); }

}  // namespace run
