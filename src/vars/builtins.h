// Inside the expansion: the size-limited text builder that every stage writes through, and the
// built-in "{...}" tokens (dates, times, paths, windows, the script itself).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/clock.h"
#include "vars/expand.h"

namespace vars::expansion {

// The services in use, with defaults where none was installed.
const ExpansionServices& services();

// Builds a stage's output. Past kMaxExpansion bytes nothing more is added and the text is
// marked as cut, so no input can make an expansion grow without bound.
class Builder {
 public:
  Builder(size_t reserve, bool* cut);
  void put(std::string_view s);
  void put(char c);
  bool full() const { return full_; }
  std::string take() { return std::move(text_); }

 private:
  std::string text_;
  bool* cut_;
  bool full_ = false;
};

// Where a built-in token reads the run: the running document (0-7, or above 7 for none), the
// 0-based step and the one reading of the local time that every date and time token uses.
struct BuiltinContext {
  int document = 0;
  int step = 0;
  platform::clock::LocalTime time{};
};

// The first built-in candidate: "{", then 1 to 31 characters of letters, digits and "[]._" of
// which the first lies between "A" and "z", then "}". npos when there is none.
size_t find_builtin_candidate(std::string_view text);

// Replaces the built-in tokens, token kind by token kind in their fixed order. A value is
// inserted as it stands: the kind that inserted it does not scan it again, the kinds after it
// do. Sets *cut when the text reached the size limit.
void replace_builtins(std::string& text, const BuiltinContext& context, bool* cut);

// Week of the year of a date (0 or 1 to 53), day of the year and days in the month.
int week_number(int year, int day_of_year);
int day_of_year(int year, int month, int day);
int days_in_month(int year, int month);
// Weekday of a Gregorian date, 0 = Sunday.
int weekday_of(int year, int month, int day);


}  // namespace vars::expansion
