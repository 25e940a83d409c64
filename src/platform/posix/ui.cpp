// The user-interface thread without a desktop: the main window is an event loop of our own.
// It runs posted commands and blocking hand-overs in order, fires repeating timers with the
// periods asked for, and turns SIGINT and SIGTERM into the stop command. There is no tray,
// no menu and no other window to find.
#include "platform/ui.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

namespace platform::ui {

namespace {

using Clock = std::chrono::steady_clock;
// The single window handle this loop hands out; is_main accepts only this value.
constexpr uintptr_t kMainWindow = 1;
constexpr uint32_t kMinTimerMs = 10;  // the system's shortest timer period

struct Timer {
  uint32_t period_ms;
  Clock::time_point due;
};

// A queued piece of work: called with true to run it, with false when the loop ended first.
using Task = std::function<void(bool run)>;

// Holds the one loop's shared state; tasks, timers and the flags are changed under m. wake is a
// self-pipe: a byte written to wake[1] ends the poll in run_message_loop.
struct Loop {
  std::mutex m;
  std::deque<Task> tasks;
  std::map<uint32_t, Timer> timers;
  WindowProcs procs;
  std::string class_name;
  std::string title;
  std::thread::id ui_thread;
  bool window_alive = false;
  bool closing = false;
  bool quit = false;
  // Once set, post stops queuing, and each new task is called at once with false.
  bool ended = false;
  int quit_code = 0;
  int wake[2] = {-1, -1};
};

// Never destroyed: a run thread may still post while the process ends.
Loop& state() {
  static Loop* loop = new Loop;
  return *loop;
}

volatile sig_atomic_t g_stop_signal = 0;

// write may be called from a signal handler, which is why on_signal uses it. The pipe is
// non-blocking, so a full pipe drops the byte instead of blocking, and the bytes already unread
// still wake the loop.
void wake_loop() {
  Loop& l = state();
  if (l.wake[1] < 0) return;
  char c = 1;
  [[maybe_unused]] ssize_t n = ::write(l.wake[1], &c, 1);
}

void on_signal(int) {
  g_stop_signal = 1;
  wake_loop();
}

void make_wake_pipe() {
  Loop& l = state();
  if (l.wake[0] >= 0) return;
  // If pipe fails, wake stays -1, wake_loop does nothing, and the loop wakes only when a timer is
  // due.
  if (::pipe(l.wake) != 0) return;
  for (int fd : l.wake) {
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    ::fcntl(fd, F_SETFD, FD_CLOEXEC);
  }
}

void install_signals() {
  struct sigaction sa = {};
  sa.sa_handler = on_signal;
  sigemptyset(&sa.sa_mask);
  // SA_RESTART makes system calls interrupted by these signals resume instead of failing with
  // EINTR.
  sa.sa_flags = SA_RESTART;
  sigaction(SIGINT, &sa, nullptr);
  sigaction(SIGTERM, &sa, nullptr);
}

bool is_main(uintptr_t window) { return window == kMainWindow; }

intptr_t dispatch_command(uint32_t id, uint32_t code, intptr_t param) {
  Loop& l = state();
  intptr_t result = 0;
  // The result stays 0 when no command procedure is registered or the procedure leaves the value
  // alone.
  if (l.procs.command) l.procs.command(id, code, param, &result);
  return result;
}

void post(Task task) {
  Loop& l = state();
  {
    std::lock_guard<std::mutex> hold(l.m);
    if (l.ended) {
      // A refused task runs inline while m is held, so a task given false must not lock m.
      task(false);
      return;
    }
    l.tasks.push_back(std::move(task));
  }
  wake_loop();
}

void drain_wake_pipe() {
  char buf[64];
  while (::read(state().wake[0], buf, sizeof buf) > 0) {
  }
}

// The next thing to do under the lock: a task, a due timer, or how long to sleep (-1: no
// timer). Returns false when the loop is to end.
bool next_work(Task* task, uint32_t* timer_id, int* sleep_ms) {
  Loop& l = state();
  std::lock_guard<std::mutex> hold(l.m);
  if (l.quit) return false;
  if (!l.tasks.empty()) {
    *task = std::move(l.tasks.front());
    l.tasks.pop_front();
    return true;
  }
  auto now = Clock::now();
  Clock::time_point earliest = Clock::time_point::max();
  for (auto& [id, t] : l.timers) {
    if (t.due <= now) {
      t.due = now + std::chrono::milliseconds(t.period_ms);
      *timer_id = id;
      return true;
    }
    earliest = std::min(earliest, t.due);
  }
  // No task and no timer leaves sleep_ms at -1, so poll waits until a byte arrives.
  if (earliest == Clock::time_point::max()) return true;
  // The extra millisecond covers the rounding down. With 4.7 ms left, the wait is 4 + 1 = 5, so
  // the loop does not wake just before the timer is due and spin.
  auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(earliest - now).count() + 1;
  *sleep_ms = int(wait);
  return true;
}

void end_loop() {
  Loop& l = state();
  std::deque<Task> left;
  {
    std::lock_guard<std::mutex> hold(l.m);
    l.ended = true;
    l.timers.clear();
    left.swap(l.tasks);
  }
  // Leftover tasks are refused outside the lock, so a thread blocked in send_command gets 0
  // instead of waiting forever.
  for (Task& t : left) t(false);
}

}  // namespace

void initialise() {
  make_wake_pipe();
  install_signals();
}

void finish() {}

Size screen_size() { return {}; }

bool register_main_class(std::string_view class_name, const WindowProcs& procs) {
  Loop& l = state();
  std::lock_guard<std::mutex> hold(l.m);
  l.class_name = class_name;
  l.procs = procs;
  return true;
}

uintptr_t create_main_window(std::string_view class_name, std::string_view title, const Rect&) {
  make_wake_pipe();
  Loop& l = state();
  std::lock_guard<std::mutex> hold(l.m);
  // The class must match the registered one, and only one main window may exist at a time; a
  // second call gets 0.
  if (class_name != l.class_name || l.window_alive) return 0;
  // A new main window starts a new loop.
  l.title = title;
  // The creating thread becomes the UI thread that send_command compares against to decide whether
  // to call directly.
  l.ui_thread = std::this_thread::get_id();
  l.window_alive = true;
  l.closing = l.quit = l.ended = false;
  l.quit_code = 0;
  l.timers.clear();
  return kMainWindow;
}

void show_window(uintptr_t, bool, int) {}

void close_window(uintptr_t window) {
  if (!is_main(window)) return;
  // Closing is queued, so the destroy procedure runs on the loop thread. The closing flag makes
  // repeated closes call it once, and it is called outside the lock so it may call back in, for
  // example to post_quit.
  post([](bool run) {
    if (!run) return;
    Loop& l = state();
    {
      std::lock_guard<std::mutex> hold(l.m);
      if (!l.window_alive || l.closing) return;
      l.closing = true;
    }
    if (l.procs.destroy) l.procs.destroy();
    std::lock_guard<std::mutex> hold(l.m);
    l.window_alive = false;
  });
}

int run_message_loop() {
  make_wake_pipe();
  Loop& l = state();
  for (;;) {
    Task task;
    uint32_t timer_id = 0;
    int sleep_ms = -1;
    // Each pass handles one task or one timer before next_work looks again. A post_quit therefore
    // takes effect between items, and any tasks still queued are then refused.
    if (!next_work(&task, &timer_id, &sleep_ms)) break;
    if (task) {
      task(true);
      continue;
    }
    if (timer_id) {
      if (l.procs.timer) l.procs.timer(timer_id);
      continue;
    }
    struct pollfd p = {l.wake[0], POLLIN, 0};
    ::poll(&p, 1, sleep_ms);
    drain_wake_pipe();
    if (g_stop_signal) {
      g_stop_signal = 0;
      // A SIGINT or SIGTERM becomes kStopCommand, dispatched on the loop thread and only while the
      // window lives; what stopping means is left to the command procedure.
      if (l.window_alive) dispatch_command(kStopCommand, 0, 0);
    }
  }
  end_loop();
  return l.quit_code;
}

// May be called from any thread; the loop ends before its next item and run_message_loop returns
// code.
void post_quit(int code) {
  Loop& l = state();
  {
    std::lock_guard<std::mutex> hold(l.m);
    l.quit = true;
    l.quit_code = code;
  }
  wake_loop();
}

void add_dialog_window(uintptr_t) {}
void remove_dialog_window(uintptr_t) {}

bool set_timer(uintptr_t window, uint32_t id, uint32_t ms) {
  if (!is_main(window)) return false;
  Loop& l = state();
  {
    std::lock_guard<std::mutex> hold(l.m);
    if (!l.window_alive || l.ended) return false;
    // Periods under the minimum are raised to it, so 0 becomes 10 ms. Setting an existing id
    // replaces its period and restarts its count.
    uint32_t period = ms < kMinTimerMs ? kMinTimerMs : ms;
    l.timers[id] = {period, Clock::now() + std::chrono::milliseconds(period)};
  }
  // Waking lets a sleeping loop recompute its timeout for the new timer.
  wake_loop();
  return true;
}

void kill_timer(uintptr_t window, uint32_t id) {
  if (!is_main(window)) return;
  Loop& l = state();
  std::lock_guard<std::mutex> hold(l.m);
  l.timers.erase(id);
}

intptr_t send_command(uintptr_t window, uint32_t id, uint32_t code, intptr_t param) {
  if (!is_main(window)) return 0;
  Loop& l = state();
  {
    std::lock_guard<std::mutex> hold(l.m);
    if (!l.window_alive || l.ended) return 0;
  }
  // On the UI thread the command runs directly, since posting and then waiting there would wait on
  // a loop that only this thread runs.
  if (std::this_thread::get_id() == l.ui_thread) return dispatch_command(id, code, param);

  struct Reply {
    std::mutex m;
    std::condition_variable cv;
    bool done = false;
    intptr_t result = 0;
  };
  // The reply is shared between the waiter and the queued task, so it lives until both are done
  // with it.
  auto reply = std::make_shared<Reply>();
  post([reply, id, code, param](bool run) {
    intptr_t result = run && state().window_alive ? dispatch_command(id, code, param) : 0;
    std::lock_guard<std::mutex> hold(reply->m);
    reply->result = result;
    reply->done = true;
    reply->cv.notify_all();
  });
  std::unique_lock<std::mutex> hold(reply->m);
  // Returns once the loop has run the task. The result is 0 when the loop ended first or the
  // window was gone.
  reply->cv.wait(hold, [&] { return reply->done; });
  return reply->result;
}

bool post_command(uintptr_t window, uint32_t id, uint32_t code, intptr_t param) {
  if (!is_main(window)) return false;
  post([id, code, param](bool run) {
    if (run && state().window_alive) dispatch_command(id, code, param);
  });
  // True means only that the command was handed to post; it may never run if the window closes
  // first.
  return true;
}

int count_windows(std::string_view class_name) {
  Loop& l = state();
  std::lock_guard<std::mutex> hold(l.m);
  return l.window_alive && class_name == l.class_name ? 1 : 0;
}

uintptr_t find_window(std::string_view class_name, std::string_view title) {
  Loop& l = state();
  std::lock_guard<std::mutex> hold(l.m);
  if (!l.window_alive) return 0;
  // An empty class or title matches anything. Otherwise only the first 31 characters are compared,
  // so a longer title that agrees in those still finds the window.
  if (!class_name.empty() && class_name.substr(0, 31) != std::string_view(l.class_name).substr(0, 31))
    return 0;
  if (!title.empty() && title.substr(0, 31) != std::string_view(l.title).substr(0, 31)) return 0;
  return kMainWindow;
}

uintptr_t first_child(uintptr_t) { return 0; }
uintptr_t dialog_item(uintptr_t, int) { return 0; }

bool tray_add(uintptr_t, uint32_t, std::string_view) { return false; }
bool tray_remove(uintptr_t, uint32_t) { return false; }
void popup_menu(uintptr_t, const std::vector<MenuItem>&) {}

}  // namespace platform::ui
