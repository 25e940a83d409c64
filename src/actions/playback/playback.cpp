// The "Recording" step and the main window's two playback timers.
//
// The run thread parses the text, hands the events to the player and arms a timer; from then
// on the player is driven on the user-interface thread (by the event timer, or by the system
// calling the journal hook), and the running flag is the only hand-over: set while a
// playback is active, polled by the run thread. Whatever the run thread does to a playback
// that is under way (a stop request) it does through the user-interface thread too.
#include "actions/playback/playback.h"

#include <atomic>
#include <mutex>
#include <new>

#include "actions/keyboard/keytokens.h"
#include "actions/mouse/mouse.h"
#include "actions/playback/recording.h"
#include "platform/clock.h"
#include "platform/input.h"
#include "platform/keys.h"
#include "platform/playback.h"
#include "platform/sysinfo.h"
#include "platform/window.h"
#include "run/hooks.h"
#include "run/log.h"
#include "run/run.h"
#include "run/shell.h"

namespace actions::playback {

namespace {

constexpr uint32_t kEventTimerStart = 25;  // ms before the first injected event
constexpr uint32_t kHookTimerStart = 10;   // ms before the hook goes in
constexpr uint32_t kStartLimit = 500;      // ms for a playback to start
constexpr uint32_t kFirstCallLimit = 2000; // ms for the system to call a new hook
constexpr uint32_t kWaitPoll = 200;
constexpr uint32_t kEndOfRunGrace = 1000;  // ms the end of a run gives a hook playback

// The desktop: keys through the keyboard family's device and buttons through the mouse
// family's, so that anything they hold is also let go at the end of the run.
class DesktopInput : public InputSink {
 public:
  void key(int virtual_key, bool up, bool extended) override {
    keyboard::system_keyboard().key(virtual_key, up, extended);
  }
  void move(int32_t x, int32_t y) override {
    platform::input::move_absolute(scaled(x, platform::input::screen_width()),
                                   scaled(y, platform::input::screen_height()));
    platform::input::set_cursor_position({x, y});
  }
  void button(bool left, bool up) override {
    mouse::press_button(left ? platform::input::Button::kLeft : platform::input::Button::kRight, up);
  }
  void wheel(int32_t delta) override { platform::input::turn_wheel(delta); }
  void sleep(uint32_t ms) override { platform::clock::sleep_ms(ms); }

 private:
  static int32_t scaled(int32_t pixel, int32_t extent) {
    return extent > 0 ? int32_t(int64_t(pixel) * 65535 / extent) : 0;
  }
};

DesktopInput g_desktop;
std::mutex g_lock;                   // guards the player
Player g_player;
std::atomic<bool> g_running{false};  // the hand-over flag
std::atomic<bool> g_hook_called{false};

bool stop_wanted(bool pressed_since) {
  if (run::stop_requested()) return true;
  return pressed_since ? platform::keys::async_key_state(kStopKey) : platform::keys::key_down(kStopKey);
}

// Ends a playback where it stands: no timer, no hook, nothing held down. Under the lock.
void end_playback_locked() {
  shell::stop_timer(shell::kTimerPlaybackEvent);
  shell::stop_timer(shell::kTimerPlaybackHook);
  platform::playback::remove();
  g_player.release_held(g_desktop);
  g_running = false;
}

void end_playback() {
  std::lock_guard<std::mutex> hold(g_lock);
  end_playback_locked();
}

// A playback that played left-button presses ends after a pause, so that a click that comes
// next is not taken for the second half of a double click.
void finish(uint32_t presses, uint32_t pause) {
  if (presses > 0) platform::clock::sleep_ms(pause);
  g_running = false;
}

// Timer 32880: the next injected event.
void on_event_timer() {
  shell::stop_timer(shell::kTimerPlaybackEvent);
  std::unique_lock<std::mutex> hold(g_lock);
  if (!g_running) return;
  if (!g_player.has_events() || stop_wanted(true)) return end_playback_locked();
  uint32_t delay = 0;
  if (g_player.play_next(g_desktop, &delay)) {
    shell::start_timer(shell::kTimerPlaybackEvent, delay);
    return;
  }
  const uint32_t presses = g_player.left_presses();
  hold.unlock();
  finish(presses, platform::input::double_click_time() / 2);
}

// The journal hook's procedure: the system asks for the current event and says when it took it.
intptr_t journal(platform::playback::Call call, PlaybackEvent* record) {
  g_hook_called = true;
  std::unique_lock<std::mutex> hold(g_lock);
  if (!g_player.has_events() || g_player.at_end() || stop_wanted(false)) {
    end_playback_locked();
    return 0;
  }
  if (call == platform::playback::Call::kGetNext) {
    static const bool before_vista = platform::sysinfo::os_version().major < 6;
    return g_player.get_next(record, platform::window::foreground(), platform::clock::tick_count(), before_vista,
                             g_desktop);
  }
  if (g_player.skip()) return 0;
  platform::playback::remove();
  const uint32_t presses = g_player.left_presses();
  hold.unlock();
  finish(presses, platform::input::double_click_time());
  return 0;
}

// Timer 32872: the journal hook goes in (once).
void on_hook_timer() {
  shell::stop_timer(shell::kTimerPlaybackHook);
  if (platform::playback::installed()) return;
  {
    // A late tick after the run thread gave up finds no events.
    std::lock_guard<std::mutex> hold(g_lock);
    if (!g_player.has_events()) return;
  }
  g_hook_called = false;
  if (platform::playback::install(journal)) g_running = true;
}

// A stop of the run lets a hook playback run on for a moment, then ends it.
void end_at_stop(int) {
  if (!platform::playback::installed()) return;
  platform::clock::sleep_ms(kEndOfRunGrace);
  end_playback();
}

void on_main_window_gone() {
  end_playback();
  std::lock_guard<std::mutex> hold(g_lock);
  g_player.clear();
}

void register_once() {
  static std::once_flag once;
  std::call_once(once, [] {
    shell::set_timer_handler(shell::kTimerPlaybackEvent, on_event_timer);
    shell::set_timer_handler(shell::kTimerPlaybackHook, on_hook_timer);
    shell::on_main_window_destroy(shell::Release::kInput, on_main_window_gone);
    run::add_hook(run::Hook::kRemoveInputHooks, end_at_stop);
  });
}

void drop_events() {
  std::lock_guard<std::mutex> hold(g_lock);
  g_player.clear();
}

// Polls every ms until test() holds or limit ms have passed.
template <typename Test>
bool within(uint32_t limit, Test test) {
  const uint64_t start = platform::clock::tick_count64();
  while (!test()) {
    if (platform::clock::tick_count64() - start >= limit) return false;
    platform::clock::sleep_ms(1);
  }
  return true;
}

int unable(const engine::StepCall& call) {
  shell::run_on_ui_thread([] {
    end_playback();
    return 0;
  });
  drop_events();
  return call.fail("Unable to play recording");
}

}  // namespace

int play_recording(const engine::StepCall& call) {
  // The recording is played as recorded: its text is not expanded.
  const std::string_view text = call.step.text;
  if (text.empty()) return run::kSuccess;
  register_once();
  shell::run_on_ui_thread([] {
    end_playback();
    return 0;
  });
  drop_events();
  std::vector<PlaybackEvent> events;
  try {
    events = parse_recording(text);
  } catch (const std::bad_alloc&) {
    return call.fail("Not enough memory for the recording");
  }
  if (events.empty()) return call.fail("Invalid Recording");
  if (!platform::input::available()) return call.fail("Recording playback is not available on this platform");
  if (!shell::main_window()) return call.fail("Unable to play recording");
  {
    std::lock_guard<std::mutex> hold(g_lock);
    g_player.load(std::move(events));
  }
  platform::keys::async_key_state(kStopKey);  // forget an earlier press
  const bool hardware = call.has("Hardware");
  if (hardware) {
    run::log_line("    (using \"Hardware\" recording method)");
    g_running = true;
    shell::start_timer(shell::kTimerPlaybackEvent, kEventTimerStart);
  } else {
    run::log_line("    (using \"Software\" recording method)");
    g_hook_called = false;
    shell::start_timer(shell::kTimerPlaybackHook, kHookTimerStart);
  }
  if (!within(kStartLimit, [] { return g_running.load(); })) return unable(call);
  // A hook that the system accepts but never calls (Wine) would leave the step waiting for
  // good; real playback calls it at once.
  if (!hardware && !within(kFirstCallLimit, [] { return g_hook_called.load() || !g_running.load(); }))
    return unable(call);
  while (g_running) {
    platform::clock::sleep_ms(kWaitPoll);
    // Seen here too, so that a stop does not wait for the end of a long gap between events.
    if (g_running && (run::stop_requested() || platform::keys::async_key_state(kStopKey))) {
      shell::run_on_ui_thread([] {
        end_playback();
        return 0;
      });
    }
  }
  drop_events();
  return run::kSuccess;
}

}  // namespace actions::playback
