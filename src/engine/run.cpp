#include "engine/run.h"

#include <mutex>

#include "base/widths.h"

namespace engine {

namespace {
std::mutex g_error_lock;
std::string g_step_error;
std::atomic<int32_t> g_next_step{-1};
std::atomic<int32_t> g_stop_flag{0};
}  // namespace

void set_step_error(std::string_view reason) {
  std::lock_guard<std::mutex> hold(g_error_lock);
  g_step_error.assign(reason.substr(0, width::kStepError));
}

std::string step_error() {
  std::lock_guard<std::mutex> hold(g_error_lock);
  return g_step_error;
}

void clear_step_error() {
  std::lock_guard<std::mutex> hold(g_error_lock);
  g_step_error.clear();
}

void set_next_step(int32_t index) { g_next_step.store(index, std::memory_order_relaxed); }
int32_t next_step() { return g_next_step.load(std::memory_order_relaxed); }

bool stop_requested() { return g_stop_flag.load(std::memory_order_relaxed) != 0; }
void request_stop() { g_stop_flag.store(1, std::memory_order_relaxed); }

// Placeholders until the run engine lands.
bool start_run(int, uintptr_t, int, bool, int, uint32_t) { return false; }
void stop_run(int, uintptr_t, bool) {}
bool run_active() { return false; }
void terminate_run() {}
void force_log_on() {}
void force_log_off() {}

}  // namespace engine
