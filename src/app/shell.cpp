// The shell's services to the run engine and the actions: run mode, exit code, the main
// window's handle, timers and hand-over of work to the user-interface thread.
#include "run/shell.h"

#include <atomic>
#include <map>
#include <mutex>
#include <vector>

#include "app/main_window.h"
#include "platform/ui.h"

namespace {

using shell::Release;
using shell::TimerHandler;

std::atomic<uint32_t> g_run_mode{0};
std::atomic<int32_t> g_exit_code{shell::kNoExitCode};
std::atomic<uintptr_t> g_main_window{0};
std::atomic<bool> g_destroyed{false};
std::atomic<uintptr_t> g_output_pane{0};

// Registered by the parts that own what they release; touched on the user-interface thread
// and at start-up.
std::mutex g_hooks_lock;
std::map<uint32_t, TimerHandler> g_timer_handlers;
std::vector<std::pair<Release, void (*)()>> g_destroy_hooks;

}  // namespace

namespace app {

void set_main_window(uintptr_t window) {
  g_main_window = window;
  g_destroyed = false;
}

void mark_main_window_destroyed() { g_destroyed = true; }

void handle_timer(uint32_t id) {
  TimerHandler handler = nullptr;
  {
    std::lock_guard<std::mutex> hold(g_hooks_lock);
    auto it = g_timer_handlers.find(id);
    if (it != g_timer_handlers.end()) handler = it->second;
  }
  if (handler) handler();
}

void run_destroy_hooks(shell::Release stage) {
  std::vector<void (*)()> due;
  {
    std::lock_guard<std::mutex> hold(g_hooks_lock);
    for (auto& [s, fn] : g_destroy_hooks)
      if (s == stage) due.push_back(fn);
  }
  for (auto fn : due) fn();
}

}  // namespace app

namespace shell {

uint32_t run_mode() { return g_run_mode; }
void set_run_mode(uint32_t flags) { g_run_mode = flags; }
int32_t exit_code() { return g_exit_code; }
void set_exit_code(int32_t code) { g_exit_code = code; }
uintptr_t main_window() { return g_main_window; }

int run_on_ui_thread(const std::function<int()>& work) {
  uintptr_t window = g_main_window;
  if (!window) return work();
  if (g_destroyed) return 0;
  return int(platform::ui::send_command(window, app::kCommandUiWork, 0, intptr_t(&work)));
}

void start_timer(uint32_t id, uint32_t ms) {
  if (g_main_window && !g_destroyed) platform::ui::set_timer(g_main_window, id, ms);
}

void stop_timer(uint32_t id) {
  if (g_main_window) platform::ui::kill_timer(g_main_window, id);
}

void set_timer_handler(uint32_t id, TimerHandler handler) {
  std::lock_guard<std::mutex> hold(g_hooks_lock);
  g_timer_handlers[id] = handler;
}

void close_main_window() {
  if (g_main_window && !g_destroyed) platform::ui::close_window(g_main_window);
}

// This program's window has no status bar; the texts have nowhere to go.
void set_status(int, const std::string&, bool) {}

int main_window_count() { return platform::ui::count_windows(kMainClass); }

uintptr_t output_pane() { return g_output_pane; }
void set_output_pane(uintptr_t pane) { g_output_pane = pane; }

void add_dialog_window(uintptr_t window) { platform::ui::add_dialog_window(window); }
void remove_dialog_window(uintptr_t window) { platform::ui::remove_dialog_window(window); }

void on_main_window_destroy(Release stage, void (*release)()) {
  std::lock_guard<std::mutex> hold(g_hooks_lock);
  g_destroy_hooks.emplace_back(stage, release);
}

}  // namespace shell
