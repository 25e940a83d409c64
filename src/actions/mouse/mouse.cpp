// Mouse actions (family 6): work out a target point, move the cursor there (animated or at
// once), then press buttons as the action and its options say.
#include "actions/mouse/mouse.h"

#include <atomic>
#include <cstdlib>
#include <string>

#include "actions/screen/screen.h"
#include "actions/windows/window_match.h"
#include "store/settings.h"
#include "base/str.h"

#include "run/run.h"
#include "platform/clock.h"
#include "platform/input.h"
#include "platform/leftovers.h"
#include "platform/window.h"
#include "script/documents.h"
#include "vars/coords.h"
#include "vars/expand.h"

namespace actions::mouse {

namespace {

using platform::input::Button;
using platform::input::Point;

constexpr int32_t kNoMove = 9999;
constexpr uint32_t kStepPause = 25;
constexpr int kWindowSteps = 20;
constexpr uint32_t kWindowSettle = 250;
constexpr int32_t kWheelNotch = 120;
constexpr std::string_view kSavedX = "*\\UserVariables\\SavedMousePosition_X";
constexpr std::string_view kSavedY = "*\\UserVariables\\SavedMousePosition_Y";

// Buttons that a step pressed and has not let go, one bit per button.
std::atomic<uint32_t> g_buttons_down{0};

uint32_t button_bit(Button button) { return 1u << int(button); }

// A release the system refused is tried once more; a button still down is let go at the
// run's end.
void press(Button button, bool up) {
  if (!platform::input::press_button(button, up) && !(up && platform::input::press_button(button, up))) return;
  uint32_t now = up ? g_buttons_down.fetch_and(~button_bit(button)) & ~button_bit(button)
                    : g_buttons_down.fetch_or(button_bit(button)) | button_bit(button);
  // Noted where a start after a kill of this program finds a button left down.
  platform::leftovers::set_buttons_held(now);
}

Point cursor() {
  Point at;
  platform::input::cursor_position(&at);
  return at;
}

// Absolute moves are in 1/65535ths of the screen; divisor is the width or height (or one less).
int32_t scaled(int32_t pixel, int32_t divisor) {
  if (divisor <= 0) return 0;
  return int32_t(int64_t(pixel) * 65535 / divisor);
}

void move_in_steps(Point from, Point to, int steps, int32_t width_divisor, int32_t height_divisor) {
  Point step = {(to.x - from.x) / steps, (to.y - from.y) / steps};
  Point at = from;
  for (int i = 0; i < steps; ++i) {
    at.x += step.x;
    at.y += step.y;
    platform::input::move_absolute(scaled(at.x, width_divisor), scaled(at.y, height_divisor));
    platform::clock::sleep_ms(kStepPause);
  }
}

int steps_for(Point from, Point to) {
  int32_t dx = std::abs(to.x - from.x), dy = std::abs(to.y - from.y);
  if (dx < 10 && dy < 10) return 0;
  if (dx < 20 && dy < 20) return 8;
  return 20;
}

using Call = engine::StepCall;

bool snap(const Call& m) { return str::icontains(m.step.value[0], "Snap") || m.has("Snap"); }

// "Move to Window" and "Move to Control": to the centre of the window that the text and the
// options name, found as the window actions find theirs (which leaves the reason when none).
int move_to_window(const Call& m) {
  uintptr_t window = windows::resolve_step_window(m.slot, m.index, m.step.text);
  if (!window) return run::kFailure;
  windows::activate_window(window, false);
  move_to_window_centre(window, !snap(m));
  return run::kSuccess;
}

int save_position() {
  Point at = cursor();
  settings::write_setting_number(kSavedX, at.x);
  settings::write_setting_number(kSavedY, at.y);
  return run::kSuccess;
}

// The centre of what the screen search found; its top-left corner goes to the output.
int image_target(const Call& m, Point* target) {
  screen::ScreenMatch found;
  screen::Search result = screen::search_screen_for_step(m, &found);
  if (result == screen::Search::kUnavailable) return run::kFailure;
  if (result == screen::Search::kNotFound) {
    if (m.save("0") == run::kStop) return run::kStop;
    return run::kFailure;
  }
  *target = {found.x + found.width / 2, found.y + found.height / 2};
  return m.save(str::cat({str::num(found.x), ", ", str::num(found.y)}));
}

bool shown(uintptr_t window) {
  namespace pw = platform::window;
  return pw::is_window(window) && (pw::style(window) & pw::kStyleVisible) && pw::is_visible(window);
}

// The window that "window"-relative points start from; the foreground window when the
// current one is gone or hidden.
uintptr_t origin_window() {
  uintptr_t window = run::current_window();
  if (shown(window)) return window;
  platform::clock::sleep_ms(kWindowSettle);
  window = platform::window::foreground();
  run::set_current_window(window);
  return window;
}

// The point the text gives, or the cursor's position when the text is empty.
Point text_target(const std::string& text) {
  if (text.empty()) return cursor();
  vars::Coordinates c = vars::ParseCoordinates(text);
  return {c.x, c.y};
}

// A point relative to the current window, or (with a text) to the cursor.
Point with_offset(const Call& m, Point target, bool has_text) {
  Point origin;
  if (m.has("window")) {
    uintptr_t window = origin_window();
    if (platform::window::is_window(window)) {
      platform::window::Rect r = platform::window::window_rect(window);
      origin = {r.left, r.top};
    }
  } else if (m.has("current") && has_text) {
    origin = cursor();
  }
  return {target.x + origin.x, target.y + origin.y};
}

void move(const Call& m, Point target) {
  platform::input::show_cursor();
  if (snap(m)) {
    platform::input::set_cursor_position(target);
    return;
  }
  move_cursor_animated(target);
}

void click(Button button, bool down, bool up) {
  if (down) press(button, false);
  if (up) press(button, true);
}

void double_click() {
  uint32_t pause = platform::input::double_click_time() / 2;
  if (pause < 10) pause = 10;
  click(Button::kLeft, true, true);
  platform::clock::sleep_ms(pause);
  click(Button::kLeft, true, true);
}

void press_buttons(const Call& m) {
  if (m.named("Click on") && m.named("Image")) return click(Button::kLeft, true, true);
  if (!m.named("Click")) return;
  bool down = m.has("Down"), up = m.has("Up");
  if (m.has("Left")) {
    if (m.has("Double")) return double_click();
    return click(Button::kLeft, down, up);
  }
  if (m.has("Right")) return click(Button::kRight, down, up);
  if (m.has("Middle")) return click(Button::kMiddle, down, up);
  if (m.has("Wheel")) {
    if (down) platform::input::turn_wheel(-kWheelNotch);
    if (up) platform::input::turn_wheel(kWheelNotch);
  }
}

int run_mouse_step(const Call& m) {
  if (m.named("Move to Window") || m.named("Move to Control")) return move_to_window(m);
  if (m.named("Save Current Position")) return save_position();
  Point target;
  int result = run::kSuccess;
  bool has_text = false;
  if (m.named("Image") || m.named("Pixel")) {
    result = image_target(m, &target);
    if (result != run::kSuccess) return result;
    has_text = !m.step.text.empty();
  } else if (m.named("Return to Saved Position")) {
    target = {settings::read_setting_number(kSavedX), settings::read_setting_number(kSavedY)};
    has_text = !m.step.text.empty();
  } else {
    std::string text = m.text();
    has_text = !text.empty();
    target = text_target(text);
  }
  move(m, with_offset(m, target, has_text));
  press_buttons(m);
  return result;
}

}  // namespace

void move_cursor_animated(Point target) {
  if (target.x == kNoMove || target.y == kNoMove) return;
  Point from = cursor();
  int steps = steps_for(from, target);
  if (steps > 0)
    move_in_steps(from, target, steps, platform::input::screen_width() - 1, platform::input::screen_height() - 1);
  platform::input::set_cursor_position(target);
}

bool move_to_window_centre(uintptr_t window, bool animate) {
  if (!platform::window::is_window(window)) return false;
  platform::window::Rect r = platform::window::window_rect(window);
  Point centre = {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
  if (animate)
    move_in_steps(cursor(), centre, kWindowSteps, platform::input::screen_width(), platform::input::screen_height());
  platform::input::set_cursor_position(centre);
  return true;
}

void press_button(Button button, bool up) { press(button, up); }

bool release_mouse_buttons() {
  uint32_t down = g_buttons_down.exchange(0);
  if (down) platform::leftovers::set_buttons_held(0);
  for (Button b : {Button::kLeft, Button::kRight, Button::kMiddle})
    if (down & button_bit(b)) platform::input::press_button(b, true);
  return down != 0;
}

void forget_mouse_buttons() {
  g_buttons_down = 0;
  platform::leftovers::set_buttons_held(0);
}

int handle(const engine::StepCall& call) {
  if (!platform::input::available()) return call.fail("Mouse input is not available on this platform");
  return run_mouse_step(call);
}

}  // namespace actions::mouse
