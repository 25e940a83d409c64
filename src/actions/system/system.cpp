// System family: variables, run settings, the log and output, the clipboard, screen capture,
// logoff and library calls. OS-independent.
#include "actions/system/system.h"

#include <algorithm>
#include <charconv>
#include <string>

#include "store/settings.h"
#include "run/shell.h"
#include "base/str.h"

#include "actions/programs/library_calls.h"
#include "lib/calls/calls.h"
#include "run/hooks.h"
#include "run/log.h"
#include "run/run.h"
#include "platform/clipboard.h"
#include "platform/clock.h"
#include "platform/debug.h"
#include "platform/input.h"
#include "platform/power.h"
#include "lib/search/capture.h"
#include "platform/screen.h"
#include "script/documents.h"
#include "vars/coords.h"
#include "vars/expand.h"
#include "vars/formula.h"
#include "vars/output.h"
#include "vars/store.h"

namespace actions::system {

namespace {

using script::Step;
using Call = engine::StepCall;

// Declared before the table so each row can name its handler. Every handler takes the step call
// and returns the run status: run::kSuccess, or whatever fail gives.
int comment(const Call& call);
int set_variable(const Call& call);
int delete_variable(const Call& call);
int increment_variable(const Call& call);
int decrement_variable(const Call& call);
int set_environment_variable(const Call& call);
int set_step_delay(const Call& call);
int setting_change(const Call& call);
int write_to_output(const Call& call);
int write_to_log(const Call& call);
int set_clipboard(const Call& call);
int paste_clipboard(const Call& call);
int clear_clipboard(const Call& call);
int image_capture(const Call& call);
int logoff(const Call& call);
int restart(const Call& call);
int shutdown(const Call& call);
int windows_api(const Call& call);

// Tested in this order as case-insensitive words in the action name; the first match wins.
constexpr engine::ActionRow kSystemActions[] = {
    {"Comment", comment},
    {"Delete Variable", delete_variable},
    {"Increment Variable", increment_variable},
    {"Decrement Variable", decrement_variable},
    {"Set Environment Variable", set_environment_variable},
    {"Set Variable", set_variable},
    {"Create", set_variable},
    {"Update", set_variable},
    {"Set Step Delay", set_step_delay},
    {"Setting Change", setting_change},
    {"Write to Output", write_to_output},
    {"Write to Log", write_to_log},
    {"Set Clipboard", set_clipboard},
    {"Paste Clipboard", paste_clipboard},
    {"Clear Clipboard", clear_clipboard},
    {"Capture", image_capture},
    {"Logoff", logoff},
    {"Restart", restart},
    {"Shutdown", shutdown},
    {"API", windows_api},
};

// Passed as kBracketIndex + 1 to ExpandInto when delete_variable expands the index inside a name's
// brackets.
constexpr size_t kBracketIndex = 62;
// The longest result variable name result_variable keeps; a longer name is cut to this many
// characters.
constexpr size_t kResultNameMax = 62;
// Waits in milliseconds. The first follows setting an environment variable, the second follows the
// paste keystrokes, and the third comes before the foreground window is read for a capture.
constexpr uint32_t kEnvironmentSettleMs = 1000;
constexpr uint32_t kPasteSettleMs = 500;
constexpr uint32_t kForegroundSettleMs = 250;
// The key codes paste_clipboard sends for Ctrl+V.
constexpr int kControlKey = 0x11;
constexpr int kVKey = 'V';
// The fill colour given to the tracking display when its colour setting does not exist.
constexpr unsigned kDefaultTrackingFill = 0xECFFEC;

using engine::fail;

// This only logs a warning; the calling action goes on regardless.
void warn_without_name(const Step& s) {
  if (s.output_target.empty()) run::log_line("    WARNING: No variable name provided");
}

// ---------------------------------------------------------------- variables

// A comment does nothing, and does not even expand its text.
int comment(const Call&) { return run::kSuccess; }

int set_variable(const Call& call) {
  const Step& s = call.step;
  warn_without_name(s);
  // Hex escapes are kept by default. "No Variable Expansion" is tested first, so it wins when
  // "Single" also appears.
  uint32_t flags = vars::kKeepHexEscapes;
  if (str::icontains(s.options, "No Variable Expansion"))
    flags = vars::kNoExpansion;
  else if (str::icontains(s.options, "Single"))
    flags = vars::kSkipBuiltins;
  std::string value = call.expand(s.text, flags);
  // The save's status is the action's result.
  return call.save(value);
}

// "{N}" frees text register N (digits below 1 count as 1, above 9 as 9); "All" deletes every
// variable and frees every register; a name with "[...]" has its index expanded first.
int delete_variable(const Call& call) {
  const Step& s = call.step;
  std::string_view target = s.output_target;
  // "All" is checked before the target is looked at, so it clears everything whatever the target
  // names.
  if (str::icontains(s.options, "All")) {
    vars::delete_all_variables();
    vars::free_all_text_registers();
    return run::kSuccess;
  }
  // Only a three-character "{d}" names a register. "{0}" frees register 1, because std::max lifts
  // 0 to 1.
  if (target.size() == 3 && target[0] == '{' && target[2] == '}' && target[1] >= '0' &&
      target[1] <= '9') {
    vars::free_text_register(std::max(1, target[1] - '0'));
    return run::kSuccess;
  }
  std::string name(target);
  // A leading "%" is dropped, so "%name" and "name" delete the same variable.
  if (!name.empty() && name.front() == '%') name.erase(0, 1);
  // close stays npos when there is no "[", or when a "[" has no "]" after it; the name is then
  // deleted as written. Example: "list[%i%]", with %i% expanding to 3, becomes "list[3]".
  size_t open = name.find('['), close = open == std::string::npos ? open : name.find(']', open);
  if (close != std::string::npos) {
    std::string inner = name.substr(open + 1, close - open - 1);
    // Only the characters between the brackets are replaced; the brackets themselves stay.
    name.replace(open + 1, inner.size(), vars::ExpandInto(inner, call.slot, call.index, kBracketIndex + 1));
  }
  vars::delete_variable(name);
  return run::kSuccess;
}

// The number at the start of a text (blanks skipped), 0 when there is none.
double leading_value(std::string_view text) {
  size_t at = 0;
  while (at < text.size() && (text[at] == ' ' || text[at] == '\t')) ++at;
  // std::from_chars does not accept a leading "+", so it is stepped over here; a "-" is read by
  // from_chars itself. Example: " +12.5kg" gives 12.5, and "kg" gives 0.
  if (at < text.size() && text[at] == '+') ++at;
  double value = 0;
  if (std::from_chars(text.data() + at, text.data() + text.size(), value).ec != std::errc()) return 0;
  return value;
}

// Counting is done in double precision, so that whole numbers count exactly far beyond the
// 16,777,216 at which single precision stops telling n from n + 1.
int step_variable(const Call& call, double by) {
  const Step& s = call.step;
  warn_without_name(s);
  // The target, once expanded, yields the variable's present value. Only its leading number
  // counts, so a non-numeric value counts from 0. Example: "41" incremented saves "42".
  double current = leading_value(call.expand(s.output_target));
  // The sum is formatted by FormatNumber with 15, then saved as the step's output.
  return call.save(vars::FormatNumber(current + by, 15));
}

int increment_variable(const Call& call) { return step_variable(call, 1); }
int decrement_variable(const Call& call) { return step_variable(call, -1); }

int set_environment_variable(const Call& call) {
  // The step is fetched from the document rather than taken from call.step, because its output
  // target is rewritten below.
  script::Step& s = *script::step_at(call.slot, call.index);
  warn_without_name(s);
  std::string value = call.expand(s.text);
  std::string name = vars::environment_name(s.output_target), error;
  // On failure, set_environment's error text becomes the step's failure and the target is left as
  // it was.
  if (!vars::set_environment(name, value, &error)) return fail(error);
  platform::clock::sleep_ms(kEnvironmentSettleMs);
  // Later steps refer to it in environment form.
  std::string_view given(s.output_target);
  // Builds "%name%": a "%" is added in front unless one is there, and one is added behind unless
  // the text, two or more characters long, already ends in one. Example: "PATH" and "%PATH" both
  // become "%PATH%", and "%" becomes "%%".
  std::string target(given.empty() || given.front() != '%' ? "%" : "");
  target += given;
  if (target.size() < 2 || target.back() != '%') target.push_back('%');
  // The rewritten target is stored in the document's step, limited to width::kOutputTarget.
  script::document(call.slot).set(s.output_target, target, width::kOutputTarget);
  return run::kSuccess;
}

// ---------------------------------------------------------------- run settings

int set_step_delay(const Call& call) {
  const Step& s = call.step;
  // The delay comes from the timeout field, or from the text when the timeout expands to nothing.
  // The leading number of that text is the delay.
  std::string text = call.expand(s.timeout);
  if (text.empty()) text = call.expand(s.text);
  int32_t delay = str::leading_number(text);
  // The delay applies to this document at once. It is kept per slot under "InterStepDelay-" plus
  // the slot number; "Global" also writes the key without the slot.
  script::document(call.slot).inter_step_delay = delay;
  settings::write_setting_number("*\\InterStepDelay-" + str::num(call.slot), delay);
  if (str::icontains(s.options, "Global")) settings::write_setting_number("*\\InterStepDelay", delay);
  return run::kSuccess;
}

void change_stop_key(const Call& call, const Step& s) {
  // The stop key is the first byte of the expanded first value; an empty value gives 0.
  std::string key_text = call.expand(s.value[0]);
  int key = key_text.empty() ? 0 : uint8_t(key_text[0]);
  run::set_stop_key(key);
  settings::write_setting_text("*\\Accelerators\\Stop", str::num(key) + "|0");
  // Logged only at levels above 1. Codes below 10 get a leading zero, and the hex byte follows.
  if (run::log_level() > 1)
    run::log_line("    gcStopKey: " + std::string(key < 10 ? "0" : "") + str::num(key) + ", " +
                     str::hex_byte(key));
}

// The run-tracking window is a window: it is opened and closed on the user-interface thread.
int change_tracking(const Call& call) {
  // When called off the user-interface thread, it hands itself to on_ui_thread and returns that
  // status. There call.on_ui is set and the body runs.
  if (!call.on_ui) return engine::on_ui_thread(call, change_tracking);
  const Step& s = call.step;
  const run::RunTrackingDisplay* display = run::run_tracking_display();
  // "OFF" records 0 and closes the display if it is open.
  if (str::icontains(s.options, "OFF")) {
    settings::write_setting_number("*\\RunTrackingShow", 0);
    if (display && display->is_open()) display->close();
    return run::kSuccess;
  }
  settings::write_setting_number("*\\RunTrackingShow", 1);
  // Without a display, only the setting is recorded.
  if (!display) return run::kSuccess;
  // An open display is closed first, so that it reopens with the placement read below.
  if (display->is_open()) display->close();
  run::RunTrackingPlacement where;
  where.x = settings::read_setting_number("*\\RunTrackingX");
  where.y = settings::read_setting_number("*\\RunTrackingY");
  where.width = settings::read_setting_number("*\\RunTrackingWidth");
  where.timeout = settings::read_setting_number("*\\RunTrackingTimeout");
  where.alpha = settings::read_setting_number("*\\RunTrackingAlpha");
  // The fill colour is read from this setting only when it exists.
  constexpr std::string_view kFill = "SOFTWARE\\Zelko\\Colors\\ResultSuccessFill";
  where.fill_colour = settings::setting_exists(kFill) ? unsigned(settings::read_setting_number(kFill))
                                                      : kDefaultTrackingFill;
  display->open(where);
  return run::kSuccess;
}

void change_log_level(const Step& s) {
  // The options are tested for OFF, then ON, then HI; when none of them appears, the level is 0.
  int level = 0;
  if (str::icontains(s.options, "OFF"))
    level = 0;
  else if (str::icontains(s.options, "ON"))
    level = 1;
  else if (str::icontains(s.options, "HI"))
    level = 2;
  // The level takes effect now and is also stored.
  run::set_log_level(level);
  settings::write_setting_number("*\\LogLevel", level);
}

int setting_change(const Call& call) {
  const Step& s = call.step;
  // The setting is chosen by a word in the text, tested in this order. A text with none of these
  // words succeeds without effect.
  if (str::icontains(s.text, "Stop")) {
    change_stop_key(call, s);
  } else if (str::icontains(s.text, "Track")) {
    // Only tracking returns its own status, since it may run by way of the user-interface thread.
    return change_tracking(call);
  } else if (str::icontains(s.text, "Log")) {
    change_log_level(s);
  } else if (str::icontains(s.text, "Highlight")) {
    // "OFF" stores 0; anything else stores 1.
    settings::write_setting_number("*\\HiliteRunningStep", str::icontains(s.options, "OFF") ? 0 : 1);
  }
  return run::kSuccess;
}

// ---------------------------------------------------------------- output, log, clipboard

int write_to_output(const Call& call) {
  std::string text = call.expand(call.step.text);
  // The line goes both to the output pane and to the debugger output, the latter ending in CRLF.
  vars::add_output_pane_line(text);
  platform::debug::output(text + "\r\n");
  return run::kSuccess;
}

// The text goes to the log file as it is, whatever the log level.
int write_to_log(const Call& call) {
  std::string text = call.expand(call.step.text);
  text += "\r\n";
  run::append_log_raw(text);
  return run::kSuccess;
}

int set_clipboard(const Call& call) {
  std::string text = call.expand(call.step.text);
  // A clipboard that cannot be set fails the step.
  if (!platform::clipboard::set_text(text)) return fail("Unable to open the clipboard");
  return run::kSuccess;
}

int paste_clipboard(const Call&) {
  // Ctrl goes with the extended-key flag, as the system's own paste does.
  bool sent = platform::input::send_key(kControlKey, false, true) &&
              platform::input::send_key(kVKey, false) && platform::input::send_key(kVKey, true) &&
              platform::input::send_key(kControlKey, true, true);
  if (!sent) return fail("No keyboard to send keys to on this system");
  // The pause gives the receiving window time to paste before the next step runs.
  platform::clock::sleep_ms(kPasteSettleMs);
  return run::kSuccess;
}

int clear_clipboard(const Call&) {
  if (!platform::clipboard::clear()) return fail("Unable to open the clipboard");
  return run::kSuccess;
}

// ---------------------------------------------------------------- capture

// The window to capture: the current window, or when that is no visible window, the
// foreground window, which becomes the current window.
uintptr_t capture_window() {
  uintptr_t window = run::current_window();
  if (platform::screen::is_visible_window(window)) return window;
  // The pause comes before the foreground window is read.
  platform::clock::sleep_ms(kForegroundSettleMs);
  window = platform::screen::foreground_window();
  // Recorded so that later steps use it as the current window.
  run::set_current_window(window);
  return window;
}

int image_capture(const Call& call) {
  const Step& s = call.step;
  // Without a path the picture goes to the clipboard.
  std::string path;
  // An output naming "Clipboard" leaves the path empty.
  if (!str::icontains(s.output, "Clipboard")) path = call.expand(s.output_target);
  search::CaptureRequest capture;
  capture.path = path;
  search::Rect area;
  if (str::icontains(s.options, "Area")) {
    // The first value is the corner and the second the size, both evaluated as coordinates.
    vars::Coordinates corner = vars::EvaluateCoordinates(s.value[0], call.slot, call.index);
    vars::Coordinates size = vars::EvaluateCoordinates(s.value[1], call.slot, call.index);
    // The size becomes the far corner. Example: corner (10, 20) and size (100, 50) give {10, 20,
    // 110, 70}.
    area = {corner.x, corner.y, corner.x + size.x, corner.y + size.y};
    // area is a local, so the pointer stays valid until save_screen_image returns.
    capture.area = &area;
  } else if (str::icontains(s.options, "Window")) {
    // With neither option, no area and no window are set on the request.
    capture.window = capture_window();
  }
  std::string error;
  if (!search::save_screen_image(capture, &error)) return fail(error);
  return run::kSuccess;
}

// ---------------------------------------------------------------- session and library calls

int end_session(int index, std::string_view what, uint32_t flags, uintptr_t window) {
  // The step number in the log is 1-based: index 0 logs "[Step 1]".
  run::log_line(std::string(what) + " at [Step " + str::num(index + 1) + "]...");
  std::string error;
  if (!platform::power::exit_windows(flags, window, &error)) return fail(error);
  return run::kSuccess;
}

// Logoff passes no force flag and window 0. Restart and shutdown add the force flag and pass the
// main window.
int logoff(const Call& call) { return end_session(call.index, "Logoff", platform::power::kLogoff, 0); }

int restart(const Call& call) {
  return end_session(call.index, "Rebooting", platform::power::kReboot | platform::power::kForce,
                     shell::main_window());
}

int shutdown(const Call& call) {
  return end_session(call.index, "Shutdown", platform::power::kShutdown | platform::power::kForce,
                     shell::main_window());
}

// The variable a call text names for its result: "%name = Function( ... )".
std::string result_variable(std::string_view text) {
  const size_t equals = text.find('=');
  // A name is found only when there is a "=", it comes before any "(", and the text holds a "%".
  // Example: "%total = Sum(1, 2)" gives "total", while "Sum(a=1)" gives nothing.
  if (equals == std::string_view::npos || equals > text.find('(') || !str::contains(text, "%")) return {};
  // The name is trimmed and cut to kResultNameMax.
  std::string name(str::cut(str::trim(text.substr(0, equals)), kResultNameMax));
  if (!name.empty() && name.front() == '%') name.erase(0, 1);
  return name;
}

// Library calls run on the user-interface thread.
int windows_api(const Call& call) {
  if (!call.on_ui) return engine::on_ui_thread(call, windows_api);
  // The name is read from the unexpanded text, before expansion replaces "%total" with its value.
  const std::string variable = result_variable(call.step.text);
  const std::string text = programs::expand_call_text(call, call.step.text);
  std::string error;
  // kCallFailed marks a failed call; an empty error then means the text held no call.
  const int32_t result = calls::invoke_library_function("", text, false, true, &error);
  if (result == calls::kCallFailed) return fail(error.empty() ? "No function call given" : error);
  const std::string value = str::num(result);
  // The number goes to the step's output and, when a variable is named, to that variable too. The
  // output's save status is returned.
  const int saved = call.save(value);
  if (!variable.empty()) vars::write_variable(variable, value);
  return saved;
}

}  // namespace

// Every action of the family matches a row; any other name succeeds without effect.
int handle(const engine::StepCall& call) {
  // The fallback for an unmatched name does nothing and succeeds.
  return engine::dispatch_by_name(call, kSystemActions, [](const Call&) { return run::kSuccess; });
}

}  // namespace actions::system
