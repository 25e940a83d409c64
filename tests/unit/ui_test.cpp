#include "platform/ui.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

using namespace platform::ui;

constexpr uint32_t kDouble = 4242;
constexpr uint32_t kTick = 77;

std::thread::id g_ui_thread;
std::atomic<int> g_ticks{0};
std::atomic<int> g_destroyed{0};

bool on_command(uint32_t id, uint32_t code, intptr_t param, intptr_t* result) {
  if (id != kDouble) return false;
  // Work handed over must run on the window's thread.
  *result = std::this_thread::get_id() == g_ui_thread ? param * 2 + code : -1;
  return true;
}

void on_timer(uint32_t id) {
  if (id == kTick) ++g_ticks;
}

void on_destroy() {
  ++g_destroyed;
  post_quit(5);
}

bool wait_for(const std::atomic<int>& counter, int at_least) {
  for (int i = 0; i < 500 && counter < at_least; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  return counter >= at_least;
}

// The run thread's view of the main window: a blocking hand-over that runs on the window's
// thread, a repeating timer armed from another thread, and the close that ends the loop.
TEST(UiLoop, HandsWorkOverRunsTimersAndEndsOnClose) {
  WindowProcs procs;
  procs.command = on_command;
  procs.timer = on_timer;
  procs.destroy = on_destroy;
  ASSERT_TRUE(register_main_class("ZelkoLoopTest", procs));
  uintptr_t w = create_main_window("ZelkoLoopTest", "Loop Test", {0, 0, 200, 100});
  ASSERT_NE(w, 0u);
  g_ui_thread = std::this_thread::get_id();
  EXPECT_EQ(count_windows("ZelkoLoopTest"), 1);
  EXPECT_EQ(count_windows("zelkolooptest"), 0);
  EXPECT_EQ(find_window("ZelkoLoopTest", "Loop Test"), w);

  // From the window's own thread the command runs at once.
  EXPECT_EQ(send_command(w, kDouble, 1, 10), 21);

  intptr_t handed = 0, handed_with_code = 0;
  bool ticked = false;
  std::thread worker([&] {
    handed = send_command(w, kDouble, 0, 21);
    handed_with_code = send_command(w, kDouble, 3, 1);
    set_timer(w, kTick, 20);
    ticked = wait_for(g_ticks, 3);
    kill_timer(w, kTick);
    close_window(w);
  });
  int code = run_message_loop();
  worker.join();

  EXPECT_EQ(code, 5);
  EXPECT_EQ(handed, 42);
  EXPECT_EQ(handed_with_code, 5);
  EXPECT_TRUE(ticked);
  EXPECT_EQ(g_destroyed, 1);
  // The window is gone: nothing is handed over any more.
  EXPECT_EQ(send_command(w, kDouble, 0, 1), 0);
}

}  // namespace
