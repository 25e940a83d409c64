// The formula evaluator: spreadsheet-like formulas of numbers, quoted texts, operators and
// named functions, and FormatNumber, the program's one rule for printing numbers.
//
// A formula arrives as the text of a parameter that began with "=" (expansion hands it over
// with the leading "=" still in place) or as a numeric field of an action. Variable values
// that expansion left as texts stand between reference marks (kReferenceMark); they are
// texts to the evaluator, as quoted literals are.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/clock.h"

namespace vars {

// Brackets a variable's value in a formula so the evaluator takes it as a text.
inline constexpr char kReferenceMark = '\x02';
// Texts inside a formula hold at most this many bytes.
inline constexpr size_t kFormulaTextMax = 4095;

// Prints a number with the given count of significant digits (at least 2): fixed notation
// when the integer digits fit, else exponent notation with three exponent digits; trailing
// zeros of the decimals and a trailing "." are dropped. FormatNumber(1.0 / 3, 15) is
// "0.33333333333333", FormatNumber(1e20, 15) is "1e+020". The same on every build.
std::string FormatNumber(double x, int digits);

// Evaluates a formula and returns its number. When result is given it receives the result as
// text, cut to capacity - 1 bytes: the text when the result is a text, an empty text for the
// number 0, otherwise the number printed with 15 significant digits. Errors come back as the
// result text ("Formula Error: ..."), with the number 0. A formula holding no digit, "(" or "&"
// is not evaluated: result receives it unchanged and the number is 0.
double EvaluateFormula(std::string_view formula, std::string* result = nullptr,
                       size_t capacity = kFormulaTextMax + 1);

// English words for a number text ("1234.5" gives "One Thousand Two Hundred Thirty Four point
// Five"); "$" and "," are ignored, above 2,000,000,000 gives "(Out of Range)".
std::string NumberToWords(std::string_view text);

// The value printed through a picture: "@" (plain), number pictures ("#,##0.00", "$0.00",
// "(0.00)") or date and time pictures ("yyyy-mm-dd hh:mm:ss", "dddd d mmmm", "h:mm AM/PM")
// where the value is a date serial.
std::string FormatPicture(double value, std::string_view picture);

// The operating-system name for a Windows version ("Windows XP", "Windows 7" ... "Unknown").
std::string OsName(int major, int minor, bool workstation);

// What INFO reports about the machine.
struct SystemFacts {
  int bits_per_pixel = 0;
  int monitors = 0;
  int screen_width = 0;
  int screen_height = 0;
  int os_major = 0, os_minor = 0, os_build = 0;
  bool workstation = true;
  uint64_t memory_total = 0;
  uint64_t memory_available = 0;
};

// The services formulas take from the desktop, the system and the user's locale. Members left
// null keep their defaults: the keyboard's asynchronous state, program starts and the screen
// size through the platform layer; no windows, unreadable pixels, no memory or version facts,
// English names and separators. The desktop and system parts install theirs at start-up.
struct FormulaHost {
  platform::clock::LocalTime (*local_time)() = nullptr;
  uintptr_t (*foreground_window)() = nullptr;
  // The screen pixel's colour (red in the low byte), 0xFFFFFFFF when it cannot be read.
  uint32_t (*pixel)(int x, int y) = nullptr;
  // Down, or toggled on for Caps Lock, Num Lock and Scroll Lock.
  bool (*key_pressed)(int virtual_key) = nullptr;
  bool (*is_window)(uintptr_t window) = nullptr;
  // Restores, shows and activates the window and gives it the focus; false when no window.
  bool (*bring_to_front)(uintptr_t window) = nullptr;
  // Posts a close request, then destroys the window if it still exists.
  bool (*close_window)(uintptr_t window) = nullptr;
  // The window with that title: exact look-up first, then the visible titled top-level windows
  // from the foreground window down, exact, then by beginning, then by containing; 0 if none.
  uintptr_t (*find_window)(std::string_view title) = nullptr;
  // A message box without owner, caption " ", with the system's style bits; the button pressed.
  int (*message_box)(std::string_view text, uint32_t style) = nullptr;
  // Starts the program or document the command (already in double quotes) names.
  bool (*run)(std::string_view command) = nullptr;
  SystemFacts (*system_facts)() = nullptr;
  std::string (*current_directory)() = nullptr;
  std::string (*month_name)(int month, bool full) = nullptr;      // 1 = January
  std::string (*weekday_name)(int weekday, bool full) = nullptr;  // 0 = Sunday
  std::string (*thousands_separator)() = nullptr;
};

void SetFormulaHost(const FormulaHost& host);
// The host with every member filled in (defaults where none was installed).
const FormulaHost& formula_host();

}  // namespace vars
