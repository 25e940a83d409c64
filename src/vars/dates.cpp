// Dates, times and durations. OS-independent: the locale's pictures, names and separators
// come from platform/locale.h once; calendar days from the date-serial helpers.
#include "vars/dates.h"

#include <algorithm>
#include <mutex>
#include <vector>

#include "base/str.h"
#include "vars/dateserial.h"

namespace vars {

namespace {

// Ticks are 100 nanoseconds: a millisecond is 10,000 of them and a day 864,000,000,000.
constexpr int64_t kMillisecond = 10000;
constexpr int64_t kSecond = 1000 * kMillisecond;
constexpr int64_t kDay = 86400 * kSecond;
constexpr int kFirstYear = 1601;
constexpr int kLastYear = 30827;

// 1601-01-01 gives 0. Earlier dates give negative counts, since the difference of Julian days is
// taken as it stands.
int64_t days_since_1601(int year, int month, int day) {
  return dates::julian_day(year, month, day) - dates::julian_day(kFirstYear, 1, 1);
}

// The last tick of 30827-12-31, one before the midnight that follows it. MomentFromTicks and
// AddToMoment reject anything above it.
const int64_t kMaxTicks = (days_since_1601(kLastYear, 12, 31) + 1) * kDay - 1;

std::string two_digits(int v) { return str::zero_padded(v, 2); }

}  // namespace

Moment MomentOf(const platform::clock::LocalTime& t) {
  return {t.year, t.month, t.day, t.hour, t.minute, t.second, t.millisecond};
}

bool IsValidMoment(const Moment& m) {
  if (m.year < kFirstYear || m.year > kLastYear || m.month < 1 || m.month > 12) return false;
  if (m.day < 1 || m.day > dates::days_in_month(m.year, m.month)) return false;
  return m.hour >= 0 && m.hour < 24 && m.minute >= 0 && m.minute < 60 && m.second >= 0 && m.second < 60 &&
         m.millisecond >= 0 && m.millisecond < 1000;
}

int WeekdayOf(const Moment& m) {
  // 1601-01-01 was a Monday.
  const int64_t days = days_since_1601(m.year, m.month, m.day);
  // Day 0 maps to 1 (Monday). Adding 7 before the second "% 7" keeps dates before 1601, whose
  // counts are negative, in 0-6.
  return int(((days + 1) % 7 + 7) % 7);
}

// The tests run in a fixed order, so "months" is a month. A word matching none of them, such as
// "mins" or "days", is a day.
TimeUnit UnitFromText(std::string_view unit_text) {
  if (str::icontains(unit_text, "year")) return TimeUnit::kYear;
  if (str::icontains(unit_text, "mon")) return TimeUnit::kMonth;
  if (str::icontains(unit_text, "hour")) return TimeUnit::kHour;
  if (str::icontains(unit_text, "minute")) return TimeUnit::kMinute;
  if (str::icontains(unit_text, "second")) return TimeUnit::kSecond;
  return TimeUnit::kDay;
}

// These fixed lengths serve DifferenceInUnits and the tick-based adding. AddToMoment does not use
// them for months and years.
int64_t UnitTicks(TimeUnit unit) {
  switch (unit) {
    case TimeUnit::kYear: return 365 * kDay;
    case TimeUnit::kMonth: return 31 * kDay;
    case TimeUnit::kHour: return 3600 * kSecond;
    case TimeUnit::kMinute: return 60 * kSecond;
    case TimeUnit::kSecond: return kSecond;
    case TimeUnit::kDay: break;
  }
  return kDay;
}

// No validation is done here; the fields are summed as they stand.
int64_t MomentToTicks(const Moment& m) {
  const int64_t seconds = int64_t(m.hour) * 3600 + int64_t(m.minute) * 60 + m.second;
  return days_since_1601(m.year, m.month, m.day) * kDay + seconds * kSecond + int64_t(m.millisecond) * kMillisecond;
}

// Whole days come from ticks / kDay, and the rest is cut to milliseconds, dropping finer ticks.
// kDay + 3600 * kSecond + 5 gives 1601-01-02 01:00:00.000.
bool MomentFromTicks(int64_t ticks, Moment* m) {
  if (ticks < 0 || ticks > kMaxTicks) return false;
  const dates::Date d = dates::date_from_julian_day(dates::julian_day(kFirstYear, 1, 1) + ticks / kDay);
  const int64_t ms = (ticks % kDay) / kMillisecond;
  *m = {int(d.year), d.month, d.day, int(ms / 3600000), int(ms / 60000 % 60), int(ms / 1000 % 60), int(ms % 1000)};
  return true;
}

bool AddToMoment(const Moment& m, TimeUnit unit, int64_t amount, Moment* out) {
  if (!IsValidMoment(m)) return false;
  if (unit == TimeUnit::kMonth || unit == TimeUnit::kYear) {
    // Bounding the amount keeps the month index far from int64 overflow. Results still outside the
    // range fail below.
    if (amount > 12 * int64_t(kLastYear) || amount < -12 * int64_t(kLastYear)) return false;
    const int64_t months = unit == TimeUnit::kMonth ? amount : amount * 12;
    const int64_t index = int64_t(m.year) * 12 + (m.month - 1) + months;
    // Floor division for a negative index: -1 gives year -1 and, on the line below, month 12.
    const int64_t year = index >= 0 ? index / 12 : -((-index + 11) / 12);
    Moment r = m;
    // Clamping before the int conversion keeps a huge year from overflowing int. The range test
    // that follows then fails it.
    r.year = int(std::clamp<int64_t>(year, 0, kLastYear + 1));
    r.month = int(index - year * 12) + 1;
    if (r.year < kFirstYear || r.year > kLastYear) return false;
    // For example, 31 March plus one month is 30 April.
    r.day = std::min(r.day, dates::days_in_month(r.year, r.month));
    *out = r;
    return true;
  }
  const int64_t length = UnitTicks(unit);
  // The bound keeps amount * length within int64, at most kMaxTicks plus one unit. MomentFromTicks
  // then rejects any sum outside the range.
  if (amount > kMaxTicks / length + 1 || amount < -(kMaxTicks / length + 1)) return false;
  return MomentFromTicks(MomentToTicks(m) + amount * length, out);
}

// Each quotient truncates, which is a floor for valid moments because their ticks are never
// negative. From 23:59 to 00:01 the next day is 1 day. With 31-day months, the boundaries fall
// every 31 days from 1601-01-01, not at calendar months.
int64_t DifferenceInUnits(const Moment& first, const Moment& second, TimeUnit unit) {
  const int64_t length = UnitTicks(unit);
  return MomentToTicks(second) / length - MomentToTicks(first) / length;
}

// ---- The locale -------------------------------------------------------------------------------

namespace {

// This state is shared by every caller and guarded by g_locale_lock. g_locale_read turns true on
// the first read or on SetCurrentLocale.
std::mutex g_locale_lock;
bool g_locale_read = false;
platform::locale::Facts g_locale;

}  // namespace

// The user's facts are read on the first call only. The reference points at the one shared object,
// which a later SetCurrentLocale overwrites.
const platform::locale::Facts& CurrentLocale() {
  std::lock_guard<std::mutex> hold(g_locale_lock);
  if (!g_locale_read) {
    g_locale = platform::locale::user_facts();
    g_locale_read = true;
  }
  return g_locale;
}

// Marks the locale as read, so user_facts is not consulted afterwards.
void SetCurrentLocale(const platform::locale::Facts& facts) {
  std::lock_guard<std::mutex> hold(g_locale_lock);
  g_locale = facts;
  g_locale_read = true;
}

// An out-of-range index gives an empty text. Names are shortened with str::cut to 30.
std::string WeekdayName(int weekday, bool full) {
  if (weekday < 0 || weekday > 6) return {};
  const auto& f = CurrentLocale();
  return std::string(str::cut(full ? f.weekdays[weekday] : f.weekdays_abbr[weekday], 30));
}

std::string MonthName(int month, bool full) {
  if (month < 1 || month > 12) return {};
  const auto& f = CurrentLocale();
  return std::string(str::cut(full ? f.months[month - 1] : f.months_abbr[month - 1], 30));
}

// ---- Pictures ---------------------------------------------------------------------------------

namespace {

// One run of the picture: a field letter repeated run times, or literal text when letter is 0.
struct Piece {
  char letter = 0;   // 0 for literal text
  size_t run = 0;    // how many times the letter repeats
  std::string text;  // literal text
};

bool is_picture_letter(char c) {
  return c == 'd' || c == 'M' || c == 'y' || c == 'g' || c == 'h' || c == 'H' || c == 'm' || c == 's' || c == 't';
}

// Consecutive literal text joins the last literal piece, so the separator between two fields is
// one piece. drop_field relies on this when it removes the piece before a field.
void add_literal(std::vector<Piece>& pieces, std::string_view text) {
  if (pieces.empty() || pieces.back().letter != 0) pieces.push_back({});
  pieces.back().text.append(text);
}

// Example: "h:mm:ss tt" becomes h x1, ":", m x2, ":", s x2, " ", t x2. A quote that never closes
// takes the rest of the picture as literal text.
std::vector<Piece> split_picture(std::string_view picture) {
  std::vector<Piece> pieces;
  size_t i = 0;
  while (i < picture.size()) {
    const char c = picture[i];
    if (c == '\'' && i + 1 < picture.size() && picture[i + 1] == '\'') {
      add_literal(pieces, "'");
      i += 2;
      continue;
    }
    if (c == '\'') {
      // Quoted literal text; two quotes inside stand for one.
      size_t j = i + 1;
      std::string text;
      while (j < picture.size()) {
        if (picture[j] == '\'' && j + 1 < picture.size() && picture[j + 1] == '\'') {
          text += '\'';
          j += 2;
          continue;
        }
        if (picture[j] == '\'') break;
        text += picture[j++];
      }
      add_literal(pieces, text);
      i = j + 1;
      continue;
    }
    // Any character that is not a field letter, other letters included, is copied as literal text.
    if (!is_picture_letter(c)) {
      add_literal(pieces, picture.substr(i, 1));
      ++i;
      continue;
    }
    size_t j = i;
    while (j < picture.size() && picture[j] == c) ++j;
    pieces.push_back({c, j - i, {}});
    i = j;
  }
  return pieces;
}

// An empty text also counts as blank.
bool is_blank_text(std::string_view s) { return s.find_first_not_of(" \t") == std::string_view::npos; }

// Leaves out a field and the separator text that leads up to it (or, for a field at the
// start, the blanks that follow it).
void drop_field(std::vector<Piece>& pieces, char letter, bool blanks_only) {
  for (size_t k = 0; k < pieces.size(); ++k) {
    if (pieces[k].letter != letter) continue;
    if (k > 0 && pieces[k - 1].letter == 0 && (!blanks_only || is_blank_text(pieces[k - 1].text))) {
      pieces.erase(pieces.begin() + long(k - 1), pieces.begin() + long(k + 1));
      // Two pieces went, so the index steps back to re-examine the piece that moved into place.
      // For k = 1 it wraps through the unsigned maximum, and the loop's ++k brings it to 0.
      k -= 2;
      continue;
    }
    const bool blank_after = k + 1 < pieces.size() && pieces[k + 1].letter == 0 && is_blank_text(pieces[k + 1].text);
    pieces.erase(pieces.begin() + long(k), pieces.begin() + long(k + (blank_after ? 2 : 1)));
    // Likewise for k = 0: the wrap followed by ++k revisits index 0.
    --k;
  }
}

// The run length chooses the form. One letter means no padding and two pad to two digits. "ddd"
// and "MMM" give abbreviated names, four or more letters give full names. "y" and "yy" give the
// year modulo 100, three or more the whole year. "t" gives the marker's first character and "tt"
// all of it; "g" prints nothing.
std::string print_piece(const Piece& p, const Moment& m, const platform::locale::Facts& f) {
  const bool two = p.run >= 2;
  switch (p.letter) {
    case 0: return p.text;
    case 'd':
      if (p.run >= 4) return f.weekdays[WeekdayOf(m)];
      if (p.run == 3) return f.weekdays_abbr[WeekdayOf(m)];
      return two ? two_digits(m.day) : std::to_string(m.day);
    case 'M':
      if (p.run >= 4) return f.months[m.month - 1];
      if (p.run == 3) return f.months_abbr[m.month - 1];
      return two ? two_digits(m.month) : std::to_string(m.month);
    case 'y':
      if (p.run >= 3) return std::to_string(m.year);
      return two ? two_digits(m.year % 100) : std::to_string(m.year % 100);
    case 'g': return {};
    case 'h': {
      // Hours 0 and 12 both show as 12: 13 gives 1 and 0 gives 12.
      const int h = m.hour % 12 == 0 ? 12 : m.hour % 12;
      return two ? two_digits(h) : std::to_string(h);
    }
    case 'H': return two ? two_digits(m.hour) : std::to_string(m.hour);
    case 'm': return two ? two_digits(m.minute) : std::to_string(m.minute);
    case 's': return two ? two_digits(m.second) : std::to_string(m.second);
    case 't': {
      const std::string& marker = m.hour < 12 ? f.am : f.pm;
      return two ? marker : marker.substr(0, 1);
    }
    default: return {};
  }
}

}  // namespace

// The steps run in order: seconds and marker are dropped first, then 'h' becomes 'H'. Forcing 24
// hours alone keeps the marker, so "h:mm tt" at 16:05 prints "16:05" followed by the pm marker.
std::string FormatMoment(const Moment& m, std::string_view picture, unsigned flags) {
  if (!IsValidMoment(m)) return {};
  std::vector<Piece> pieces = split_picture(picture);
  if (flags & kTimeNoSeconds) drop_field(pieces, 's', false);
  if (flags & kTimeNoMarker) drop_field(pieces, 't', true);
  if (flags & kTimeForce24)
    for (Piece& p : pieces)
      if (p.letter == 'h') p.letter = 'H';
  const platform::locale::Facts& f = CurrentLocale();
  std::string out;
  for (const Piece& p : pieces) out += print_piece(p, m, f);
  return out;
}

std::string ShortDateText(const Moment& m) { return FormatMoment(m, CurrentLocale().short_date); }

std::string TimeText(const Moment& m, unsigned flags) {
  return FormatMoment(m, CurrentLocale().time_format, flags);
}

// ---- Parsing ----------------------------------------------------------------------------------

namespace {

// The order in which the locale shows the parts: the probe moment 2001-02-03 04:05:06
// printed, "2001" made "1", separators, zeros and time markers taken out, leaving digits
// "1" year, "2" month, "3" day (or "4" hour, "5" minute, "6" second).
std::string probe_order(bool time) {
  // With a picture of "M/d/yyyy" the probe prints "2/3/2001", which becomes "2/3/1" and gives
  // order "231". "dd.MM.yyyy" gives "03.02.1" and so "321". The year is shortened so that its own
  // digits do not count as month or day.
  const Moment probe{2001, 2, 3, 4, 5, 6, 0};
  std::string text = time ? TimeText(probe, 0) : ShortDateText(probe);
  str::replace_all(text, "2001", "1");
  std::string order;
  const char low = time ? '4' : '1', high = time ? '6' : '3';
  for (char c : text)
    if (c >= low && c <= high && order.find(c) == std::string::npos) order += c;
  // Used only when no digit in range was printed at all. A picture with names in place of numbers
  // yields a shorter order instead.
  if (order.empty()) order = time ? "456" : "231";
  return order;
}

// The length of the first run of digits: "  2024x" gives 4 and a field without digits gives 0. It
// tells two-digit years and year-first dates apart.
size_t digit_run(std::string_view field) {
  const size_t start = field.find_first_of("0123456789");
  if (start == std::string_view::npos) return 0;
  size_t end = start;
  while (end < field.size() && field[end] >= '0' && field[end] <= '9') ++end;
  return end - start;
}

// Only years of at most two digits within 0-99 are widened. "07" gives 2007 and "68" gives 1968,
// while "099" stays 99 and then fails validation.
int full_year(int year, size_t digits) {
  if (digits > 2 || year < 0 || year > 99) return year;
  return year < 50 ? 2000 + year : 1900 + year;
}

void set_part(Moment& m, char part, int value) {
  switch (part) {
    case '1': m.year = value; break;
    case '2': m.month = value; break;
    case '3': m.day = value; break;
    case '4': m.hour = value; break;
    case '5': m.minute = value; break;
    case '6': m.second = value; break;
    default: break;
  }
}

// A text of one or two characters and a hint such as "{day}": that one part.
bool parse_single_part(std::string_view text, std::string_view hint, Moment* out) {
  // The hint is matched by fragments in this order, so "{day}" sets the day, and "{year}" with
  // text "7" sets 2007.
  const int v = str::leading_number(text);
  if (str::icontains(hint, "ay")) out->day = v;
  else if (str::icontains(hint, "onth")) out->month = v;
  else if (str::icontains(hint, "ear")) out->year = full_year(v, digit_run(text));
  else if (str::icontains(hint, "our")) out->hour = v;
  else if (str::icontains(hint, "inute")) out->minute = v;
  else if (str::icontains(hint, "econd")) out->second = v;
  else return false;
  return true;
}

std::vector<std::string_view> split_fields(std::string_view text) {
  // The first of "/", ".", ":" found in the text is the separator, else "-". At most three fields
  // come out and the rest stays in the last: "1/2/3/4" gives "1", "2" and "3/4".
  char sep = '-';
  for (char c : {'/', '.', ':'})
    if (text.find(c) != std::string_view::npos) {
      sep = c;
      break;
    }
  std::vector<std::string_view> fields;
  while (fields.size() < 2) {
    const size_t at = text.find(sep);
    if (at == std::string_view::npos) break;
    fields.push_back(text.substr(0, at));
    text.remove_prefix(at + 1);
  }
  fields.push_back(text);
  return fields;
}

}  // namespace

bool ParseDateText(std::string_view text, bool time, std::string_view unit_hint, const Moment& now, Moment* out) {
  // After trimming, *out starts as now, so parts the text does not name keep now's values, and a
  // date keeps now's time of day.
  text = str::trim(text);
  *out = now;
  const bool one_brace = std::count(unit_hint.begin(), unit_hint.end(), '{') == 1;
  if (!text.empty() && text.size() <= 2 && one_brace && parse_single_part(text, unit_hint, out))
    return IsValidMoment(*out);
  const std::vector<std::string_view> fields = split_fields(text);
  std::string order = probe_order(time);
  // "2024-05-06" has four digits first, so it reads as year, month, day whatever the locale.
  if (!time && digit_run(fields[0]) >= 3) order = "123";
  if (time) {
    // A time starts from midnight, so "10:30" leaves seconds at 0 rather than at now's.
    out->hour = out->minute = out->second = out->millisecond = 0;
  }
  // With order "231", "5/6/07" sets month 5, day 6 and year 2007. Fewer fields leave the later
  // parts as they were.
  for (size_t i = 0; i < fields.size() && i < order.size(); ++i) {
    int value = str::leading_number(fields[i]);
    if (order[i] == '1') value = full_year(value, digit_run(fields[i]));
    set_part(*out, order[i], value);
  }
  if (time) {
    const bool pm = str::contains(text, "PM") || str::contains(text, "pm") || str::contains(text, "Pm");
    const bool am = str::contains(text, "AM") || str::contains(text, "am") || str::contains(text, "Am");
    // "10:30 PM" gives hour 22, with leading_number reading 30 from "30 PM". "12:15 AM" gives 0,
    // and "12 PM" stays 12. The marker counts wherever it appears in the text.
    if (pm && out->hour < 12) out->hour += 12;
    if (am && !pm && out->hour == 12) out->hour = 0;
  }
  return IsValidMoment(*out);
}

// ---- Durations --------------------------------------------------------------------------------


// ---- Number separators ------------------------------------------------------------------------

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

std::string NormaliseNumber(std::string_view text) {
  const auto& f = CurrentLocale();
  const std::string_view sep = f.thousands;
  std::string out;
  for (size_t i = 0; i < text.size();) {
    // A thousands separator is dropped only after a digit already kept and before exactly three
    // digits that end the text or precede a non-digit. A locale whose thousands and decimal
    // separators are equal skips this.
    const bool grouping = !sep.empty() && sep != f.decimal && text.substr(i, sep.size()) == sep &&
                          !out.empty() && is_digit(out.back()) && i + sep.size() + 3 <= text.size();
    if (grouping) {
      const std::string_view group = text.substr(i + sep.size(), 3);
      const size_t after = i + sep.size() + 3;
      const bool three = std::all_of(group.begin(), group.end(), is_digit) &&
                         (after == text.size() || !is_digit(text[after]));
      if (three) {
        i += sep.size();
        continue;
      }
    }
    out += text[i++];
  }
  // With "." for thousands and "," for decimal, "1.234,5" becomes "1234,5" and then "1234.5".
  // "1.23" keeps its "." because fewer than three characters follow it.
  if (!f.decimal.empty() && f.decimal != ".") str::replace_all(out, f.decimal, ".");
  return out;
}

std::string GroupNumber(std::string_view text) {
  const auto& f = CurrentLocale();
  // Only the digits right before the first "." are grouped, and what precedes them, such as "-",
  // is copied as it is. With "," and ".", "-1234567.89" gives "-1,234,567.89".
  size_t end = text.find('.');
  const bool has_point = end != std::string_view::npos;
  if (!has_point) end = text.size();
  size_t begin = end;
  while (begin > 0 && is_digit(text[begin - 1])) --begin;
  std::string out(text.substr(0, begin));
  for (size_t i = begin; i < end; ++i) {
    // A separator goes before each digit that leaves a multiple of three digits to its right,
    // never before the first digit.
    if (i > begin && (end - i) % 3 == 0) out += f.thousands;
    out += text[i];
  }
  if (has_point) {
    // The first "." is replaced by the locale's decimal separator, and the text after it is copied
    // unchanged.
    out += f.decimal;
    out.append(text.substr(end + 1));
  }
  return out;
}

}  // namespace vars
