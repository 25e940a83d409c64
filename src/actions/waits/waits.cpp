// Waits: the run thread sleeps for a time, watches the keyboard or the mouse itself, or hands
// a condition to the polled waits (polled.h) until it holds or the step's time-out passes.
#include "actions/waits/waits.h"

#include <algorithm>
#include <string>

#include "actions/keyboard/keytokens.h"
#include "actions/screen/screen.h"
#include "actions/waits/checks.h"
#include "actions/waits/polled.h"
#include "actions/waits/restart.h"
#include "actions/windows/window_match.h"
#include "base/str.h"
#include "engine/timeout.h"
#include "platform/clock.h"
#include "platform/input.h"
#include "platform/keys.h"
#include "platform/screen.h"
#include "platform/watch.h"
#include "platform/window.h"
#include "run/log.h"
#include "run/run.h"
#include "run/shell.h"
#include "vars/dates.h"

namespace actions::waits {

namespace {

using Call = engine::StepCall;

int delay(const Call& call);
int freeze(const Call& call);
int keys_or_mouse(const Call& call);
int restart(const Call& call);
int polled(const Call& call);

// Tested in this order; the first word the action name contains wins.
constexpr engine::ActionRow kWaitActions[] = {
    {"Delay", delay},
    {"Freeze", freeze},
    {"Keypress", keys_or_mouse},
    {"Mouse", keys_or_mouse},
    {"Restart", restart},
};

constexpr uint32_t kSliceMs = 250;      // a stop request ends a delay within this time
constexpr uint32_t kSettleMs = 350;     // before a key or mouse wait looks, earlier presses fade
constexpr uint32_t kIdleSettleMs = 1000;
constexpr int kLastKey = 254;
constexpr int kFirstTypingKey = 8, kLastTypingKey = 159;
constexpr int kNumLock = 144, kCapsLock = 20, kScrollLock = 145;
constexpr int kLeftButton = 1, kRightButton = 2, kMiddleButton = 4;

struct Duration {
  std::string text;  // the expanded <timeout>, in seconds
  uint32_t ms = 0;
};

Duration read_duration(const Call& call) {
  Duration d;
  d.text = call.expand(call.step.timeout);
  double seconds = engine::seconds_value(d.text);
  if (seconds > 0) d.ms = uint32_t(std::min(seconds * 1000.0, 4.0e9));
  return d;
}

void log_duration(const Duration& d) { run::log_line(str::cat({"    Duration: ", d.text, " second(s)"})); }

bool stop_asked() { return run::stop_key_pressed() || run::stop_requested(); }

// The waits that watch the user need a desktop of windows, keys and a screen.
int needs_desktop(const Call& call) {
  run::set_step_fault(str::cat({"'", call.step.action, "' needs a desktop, which this platform does not have"}));
  return run::kFailure;
}

bool has_desktop() { return platform::window::available(); }

// Forgets earlier presses: the thread's key state is cleared and every key's "pressed since"
// mark is taken.
void forget_key_presses() {
  platform::watch::clear_keyboard_state();
  for (int vk = 0; vk <= kLastKey; ++vk) platform::keys::async_key_state(vk);
}

int delay(const Call& call) {
  Duration d = read_duration(call);
  log_duration(d);
  uint32_t start = platform::clock::tick_count();
  for (uint32_t passed = 0; passed < d.ms; passed = platform::clock::tick_count() - start) {
    platform::clock::sleep_ms(std::min(d.ms - passed, kSliceMs));
    if (stop_asked()) return run::kStop;
  }
  return run::kSuccess;
}

// A freeze sleeps in one piece; not even the stop key ends it.
int freeze(const Call& call) {
  Duration d = read_duration(call);
  log_duration(d);
  platform::clock::sleep_ms(d.ms);
  return run::kSuccess;
}

// ---- keys and the mouse, watched on the run thread

enum class Watch { kKey, kMove, kLeft, kRight, kMiddle, kAny, kNothing };

Watch watch_of(const Call& call) {
  if (call.named("Keypress")) return Watch::kKey;
  if (call.has("Move")) return Watch::kMove;
  if (call.has("Left")) return Watch::kLeft;
  if (call.has("Right")) return Watch::kRight;
  if (call.has("Middle")) return Watch::kMiddle;
  if (call.has("Any")) return Watch::kAny;
  return Watch::kNothing;
}

bool pressed(int vk) { return platform::keys::async_key_state(vk); }

bool any_typing_key() {
  bool any = false;
  for (int vk = kFirstTypingKey; vk <= kLastTypingKey; ++vk) any = pressed(vk) || any;
  return any;
}

platform::input::Point cursor() {
  platform::input::Point at;
  platform::input::cursor_position(&at);
  return at;
}

int keys_or_mouse(const Call& call) {
  Duration d = read_duration(call);
  uint32_t start = platform::clock::tick_count();
  if (!has_desktop()) return needs_desktop(call);
  std::string text = call.text();
  int key = 0;
  if (!text.empty()) {
    keyboard::KeyItem item =
        keyboard::parse_key_item(keyboard::rewrite_aliases(text), keyboard::system_keyboard());
    key = item.virtual_key;
    if (call.step.run_count <= 1)
      run::log_line(str::cat({"    Waiting for keypress ", text, " (", str::num(key), ")"}));
  }
  platform::clock::sleep_ms(kSettleMs);
  forget_key_presses();
  Watch watch = watch_of(call);
  if (watch == Watch::kNothing)
    return call.fail("Nothing to wait for: the options name none of Move, Left, Right, Middle or Any");
  platform::input::Point from = cursor();
  while (platform::clock::tick_count() - start < d.ms) {
    if (stop_asked()) return run::kStop;
    platform::clock::sleep_ms(kSliceMs);
    bool seen = false;
    switch (watch) {
      case Watch::kKey: seen = key ? pressed(key) : any_typing_key(); break;
      case Watch::kMove: {
        platform::input::Point at = cursor();
        seen = at.x != from.x || at.y != from.y;
        break;
      }
      case Watch::kLeft: seen = pressed(kLeftButton); break;
      case Watch::kRight: seen = pressed(kRightButton); break;
      case Watch::kMiddle: seen = pressed(kMiddleButton); break;
      case Watch::kAny: seen = pressed(kLeftButton) || pressed(kRightButton) || pressed(kMiddleButton); break;
      case Watch::kNothing: break;
    }
    if (seen) return run::kSuccess;
  }
  return run::kFailure;
}

// ---- "Wait for Restart"

int restart(const Call& call) { return wait_for_restart(call); }

// ---- the polled waits

bool watches_desktop(Kind kind) {
  switch (kind) {
    case Kind::kTyped: case Kind::kIdle: case Kind::kClipboard: case Kind::kScreen:
    case Kind::kWindow: case Kind::kSaver:
      return true;
    default:
      return false;
  }
}

// "Wait for Window" with "Open": a window that is there already ends the wait at once.
bool window_there(const Call& call) {
  if (!str::icontains(call.value(1), "Open")) return false;
  uint32_t flags = windows::build_match_flags(call.step.options) | windows::kMatchFirst;
  uintptr_t found = windows::find_window(flags, call.text(), shell::main_window(), 0);
  if (!platform::window::is_window(found)) return false;
  if (!call.window()) call.set_window(found);
  return true;
}

// What a wait of each kind sets up before its first poll.
bool prepare(const Call& call, Kind kind, Scratch* start) {
  switch (kind) {
    case Kind::kIdle:
      platform::clock::sleep_ms(kIdleSettleMs);
      forget_key_presses();
      return true;
    case Kind::kTyped:
      start->typed.start(call.text(), platform::keys::key_toggled(kNumLock), platform::keys::key_toggled(kCapsLock),
                         platform::keys::key_toggled(kScrollLock));
      return true;
    case Kind::kDateTime: {
      vars::Moment now = vars::MomentOf(platform::clock::local_time()), target;
      std::string date = call.value(1), time = call.text();
      if (wait_target(date, time, now, &target)) return true;
      call.fail(str::cat({"Invalid date or time \"", str::trim(str::cat({date, " ", time})), "\""}));
      return false;
    }
    default:
      return true;
  }
}

int polled(const Call& call) {
  Duration d = read_duration(call);
  Kind kind = kind_of(call.step.action);
  if (watches_desktop(kind) && !has_desktop()) return needs_desktop(call);
  if (kind == Kind::kWindow && window_there(call)) return run::kSuccess;
  Scratch start;
  if (!prepare(call, kind, &start)) return run::kFailure;
  bool restart_entry = kind == Kind::kDateTime && call.has("restart");
  if (restart_entry) write_restart_entry(call);
  PolledResult r = run_polled_wait(call, kind, d.ms, start);
  if (restart_entry) remove_restart_entry(call);
  if (r.stop_key) return run::kStop;
  if (!r.met) return run::kFailure;
  if (kind == Kind::kScreen) return call.save(str::cat({str::num(r.match.x), ", ", str::num(r.match.y)}));
  return run::kSuccess;
}

}  // namespace

int handle(const engine::StepCall& call) { return engine::dispatch_by_name(call, kWaitActions, polled); }

}  // namespace actions::waits
