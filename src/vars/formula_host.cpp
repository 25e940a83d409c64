// The evaluator's default host: the keyboard, program starts and the screen size through the
// platform layer; no windows, no pixels, English names. OS-independent.
#include <filesystem>
#include <system_error>

#include "platform/dialog.h"
#include "platform/keys.h"
#include "platform/process.h"
#include "platform/ui.h"
#include "vars/formula.h"

namespace vars {

namespace {

// Months are looked up as month - 1, so they run 1 to 12; weekdays are looked up directly, 0 being
// Sunday.
constexpr const char* kMonths[12] = {"January", "February", "March",     "April",   "May",      "June",
                                     "July",    "August",   "September", "October", "November", "December"};
constexpr const char* kWeekdays[7] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                      "Thursday", "Friday", "Saturday"};

uintptr_t no_window() { return 0; }
uint32_t no_pixel(int, int) { return 0xFFFFFFFFu; }
bool key_down(int virtual_key) { return platform::keys::async_key_state(virtual_key); }
bool not_a_window(uintptr_t) { return false; }
uintptr_t window_not_found(std::string_view) { return 0; }
std::string comma() { return ","; }

bool start(std::string_view command) {
  std::string error;
  // The error text from start_program is not passed on; the caller sees only success or failure.
  return platform::process::start_program(command, &error);
}

SystemFacts screen_facts() {
  SystemFacts facts;
  const platform::ui::Size size = platform::ui::screen_size();
  facts.screen_width = size.width;
  facts.screen_height = size.height;
  return facts;
}

std::string working_directory() {
  std::error_code error;
  std::string dir = std::filesystem::current_path(error).string();
  // A failed lookup gives an empty string; otherwise trailing slashes or backslashes go while more
  // than one character is left, so "/" stays and "/tmp/" becomes "/tmp".
  if (error) return {};
  while (dir.size() > 1 && (dir.back() == '\\' || dir.back() == '/')) dir.pop_back();
  return dir;
}

std::string english_month(int month, bool full) {
  if (month < 1 || month > 12) return {};
  std::string name = kMonths[month - 1];
  // The short form is the first three letters; month 9 gives "Sep".
  return full ? name : name.substr(0, 3);
}

std::string english_weekday(int weekday, bool full) {
  // A weekday outside 0 to 6 gives an empty string, as a bad month does.
  if (weekday < 0 || weekday > 6) return {};
  std::string name = kWeekdays[weekday];
  return full ? name : name.substr(0, 3);
}

// The style word of a message box: buttons in the low nibble, the icon in the next.
int styled_message_box(std::string_view text, uint32_t style) {
  using namespace platform::dialog;
  static constexpr Buttons kButtons[6] = {kOk, kOkCancel, kAbortRetryIgnore, kYesNoCancel, kYesNo, kRetryCancel};
  static constexpr Icon kIcons[5] = {kNoIcon, kError, kQuestion, kWarning, kInformation};
  // Style 0x34 traces to buttons 4, kYesNo, and icon 3, kWarning; a nibble past its table falls
  // back to kOk or kNoIcon.
  const uint32_t buttons = style & 0xF;
  const uint32_t icon = (style >> 4) & 0xF;
  // The title is always a single space.
  return message_box(text, " ", icon < 5 ? kIcons[icon] : kNoIcon, buttons < 6 ? kButtons[buttons] : kOk);
}

FormulaHost defaults() {
  FormulaHost h;
  h.local_time = platform::clock::local_time;
  h.foreground_window = no_window;
  h.pixel = no_pixel;
  h.key_pressed = key_down;
  h.is_window = not_a_window;
  // bring_to_front and close_window reuse not_a_window, so both report false for any handle.
  h.bring_to_front = not_a_window;
  h.close_window = not_a_window;
  h.find_window = window_not_found;
  h.message_box = styled_message_box;
  h.run = start;
  h.system_facts = screen_facts;
  h.current_directory = working_directory;
  h.month_name = english_month;
  h.weekday_name = english_weekday;
  h.thousands_separator = comma;
  return h;
}

template <typename F>
void take(F& into, F from) {
  // Only a non-empty callable replaces the default already in place.
  if (from) into = from;
}

FormulaHost g_host = defaults();

}  // namespace

void SetFormulaHost(const FormulaHost& host) {
  // Each call starts again from the defaults, so a field left empty in host goes back to its
  // default rather than keeping a callable set by an earlier call.
  FormulaHost h = defaults();
  take(h.local_time, host.local_time);
  take(h.foreground_window, host.foreground_window);
  take(h.pixel, host.pixel);
  take(h.key_pressed, host.key_pressed);
  take(h.is_window, host.is_window);
  take(h.bring_to_front, host.bring_to_front);
  take(h.close_window, host.close_window);
  take(h.find_window, host.find_window);
  take(h.message_box, host.message_box);
  take(h.run, host.run);
  take(h.system_facts, host.system_facts);
  take(h.current_directory, host.current_directory);
  take(h.month_name, host.month_name);
  take(h.weekday_name, host.weekday_name);
  take(h.thousands_separator, host.thousands_separator);
  g_host = h;
}

// The reference is to g_host itself, so a later SetFormulaHost changes what callers already
// holding it see.
const FormulaHost& formula_host() { return g_host; }

}  // namespace vars
