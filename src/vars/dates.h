// Dates and times as moments: the locale-driven parser of date and time texts, addition in
// units with month and year arithmetic, differences in units, printing through the locale's
// pictures, weekday and month names, durations as text, and the locale's number separators.
//
// A moment is valid from 1601-01-01 to 30827-12-31 (the system's file-time range); adding
// beyond that range fails rather than wrap.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/clock.h"
#include "platform/locale.h"

namespace vars {

struct Moment {
  int year = 1601, month = 1, day = 1;
  int hour = 0, minute = 0, second = 0, millisecond = 0;
};

Moment MomentOf(const platform::clock::LocalTime& t);
bool IsValidMoment(const Moment& m);
// 0 = Sunday ... 6 = Saturday.
int WeekdayOf(const Moment& m);

// Units, chosen by a word in the unit text: "year", "mon", "hour", "minute", "second" (tested
// in that order without regard to case); anything else is a day.
enum class TimeUnit { kYear, kMonth, kHour, kMinute, kSecond, kDay };
TimeUnit UnitFromText(std::string_view unit_text);
// Lengths in 100-nanosecond ticks; a month counts 31 days, a year 365.
int64_t UnitTicks(TimeUnit unit);

// 100-nanosecond ticks since 1601-01-01 00:00.
int64_t MomentToTicks(const Moment& m);
bool MomentFromTicks(int64_t ticks, Moment* m);

// Months carry into years so that the month stays in 1-12; a day that the new month lacks
// becomes its last day (31 January plus one month is the last day of February). Years likewise
// (29 February plus one year is 28 February). Other units add their length in ticks. False
// when the result leaves the valid range.
bool AddToMoment(const Moment& m, TimeUnit unit, int64_t amount, Moment* out);
// Unit boundaries crossed from first to second: both moments in ticks, each divided by the
// unit length, the first quotient subtracted from the second.
int64_t DifferenceInUnits(const Moment& first, const Moment& second, TimeUnit unit);

// Fills *out from a date text (time false) or a time text (time true), starting from now:
//  - a text of one or two characters with a unit hint holding exactly one "{" sets the part
//    the hint names ("{day}", "{month}", "{year}", "{hour}", "{minute}", "{second}");
//  - otherwise the text is split at "/", else ".", else ":", else "-" into up to three
//    numbers, assigned in the order the locale's short date (or time) format shows them; a
//    first number of three or more digits starts a year-month-day date; years of one or two
//    digits are 1950-2049; a time with "PM" adds 12 to an hour below 12, "AM" makes 12 midnight.
// False when the result is not a valid moment.
bool ParseDateText(std::string_view text, bool time, std::string_view unit_hint, const Moment& now, Moment* out);

// The locale every date, time and number function here uses: the user's, read once.
const platform::locale::Facts& CurrentLocale();
// Replaces it (tests, and a locale that changed while the program runs).
void SetCurrentLocale(const platform::locale::Facts& facts);

// Names in the locale (weekday 0 = Sunday, month 1 = January), at most 30 characters.
std::string WeekdayName(int weekday, bool full);
std::string MonthName(int month, bool full);

// A moment through a picture of the system's letters (see platform/locale.h).
enum TimeFlags : unsigned {
  kTimeNoSeconds = 1,   // seconds and the separator before them are left out
  kTimeNoMarker = 2,    // the AM/PM marker and the blanks before it are left out
  kTimeForce24 = 4,     // hours in 24-hour form
};
std::string FormatMoment(const Moment& m, std::string_view picture, unsigned flags = 0);
std::string ShortDateText(const Moment& m);
std::string TimeText(const Moment& m, unsigned flags);

// Locale number separators: normalising removes thousands separators that stand between digits
// in groups of three and makes the decimal separator "."; grouping inserts the thousands
// separator every three digits left of the "." and then shows the locale's decimal separator.
std::string NormaliseNumber(std::string_view text);
std::string GroupNumber(std::string_view text);

}  // namespace vars
