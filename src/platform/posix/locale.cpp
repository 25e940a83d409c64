/*
 * Reads the user's date, time and number conventions from the C library's locale data, picking the
 * locale from the environment as the C library would. user_facts opens separate LC_TIME and
 * LC_NUMERIC locales through the RAII Locale wrapper, queries items with nl_langinfo_l and writes
 * them into a default Facts, skipping empty names and separators. picture_of rewrites the strftime
 * date and time formats into picture letters. When no locale is named, or only C or POSIX, the
 * defaults come back untouched.
 */
#include "platform/locale.h"

#include <langinfo.h>
#include <locale.h>

#include <cstdlib>
#include <string_view>

namespace platform::locale {

namespace {

// The locale named for a category by the environment, as the C library chooses it; empty
// when none is set or it is the plain C locale.
std::string named_locale(const char* category) {
  // LC_ALL overrides the category variable, which overrides LANG. The first non-empty one decides,
  // so LC_ALL=C hides a set LANG.
  for (const char* var : {"LC_ALL", category, "LANG"}) {
    const char* v = std::getenv(var);
    if (!v || !*v) continue;
    const std::string_view name(v);
    if (name == "C" || name == "POSIX" || name.starts_with("C.")) return {};
    return std::string(name);
  }
  return {};
}

class Locale {
 public:
  // An empty name leaves loc_ null, which operator bool reports. user_facts calls item only after
  // that check.
  Locale(int mask, const std::string& name) : loc_(name.empty() ? nullptr : newlocale(mask, name.c_str(), nullptr)) {}
  ~Locale() {
    if (loc_) freelocale(loc_);
  }
  Locale(const Locale&) = delete;
  Locale& operator=(const Locale&) = delete;
  explicit operator bool() const { return loc_ != nullptr; }
  std::string item(nl_item what) const { return nl_langinfo_l(what, loc_); }

 private:
  locale_t loc_;
};

void take(const Locale& loc, nl_item what, std::string& into) {
  std::string v = loc.item(what);
  if (!v.empty()) into = v;
}

// A strftime format in the system's picture letters; literal text goes in single quotes.
std::string picture_of(std::string_view format) {
  std::string out;
  // Letters are quoted so they are not read as picture fields, and a quote is doubled. For
  // example, "%Hh%M" becomes "HH'h'mm".
  auto literal = [&out](char c) {
    if (c == '\'') out += "''";
    else if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) out += std::string("'") + c + "'";
    else out += c;
  };
  for (size_t i = 0; i < format.size(); ++i) {
    if (format[i] != '%' || i + 1 == format.size()) {
      literal(format[i]);
      continue;
    }
    char c = format[++i];
    // The E and O modifiers only pick alternative forms, so %Ey is read as %y.
    if ((c == 'E' || c == 'O') && i + 1 < format.size()) c = format[++i];
    switch (c) {
      case 'd': out += "dd"; break;
      case 'e': out += "d"; break;
      case 'm': out += "MM"; break;
      case 'b': case 'h': out += "MMM"; break;
      case 'B': out += "MMMM"; break;
      case 'a': out += "ddd"; break;
      case 'A': out += "dddd"; break;
      case 'Y': out += "yyyy"; break;
      case 'y': out += "yy"; break;
      case 'H': out += "HH"; break;
      case 'k': out += "H"; break;
      case 'I': out += "hh"; break;
      case 'l': out += "h"; break;
      case 'M': out += "mm"; break;
      case 'S': out += "ss"; break;
      case 'p': case 'P': out += "tt"; break;
      case 'D': out += "MM/dd/yy"; break;
      case 'F': out += "yyyy-MM-dd"; break;
      case 'T': out += "HH:mm:ss"; break;
      case 'R': out += "HH:mm"; break;
      case 'r': out += "hh:mm:ss tt"; break;
      case '%': out += '%'; break;
      default: break;  // fields that a picture cannot show (time zone, week number) are left out
    }
  }
  return out;
}

}  // namespace

Facts user_facts() {
  Facts f;
  const Locale time(LC_TIME_MASK, named_locale("LC_TIME"));
  if (time) {
    const std::string date = time.item(D_FMT), clock = time.item(T_FMT);
    if (!date.empty()) f.short_date = picture_of(date);
    if (!clock.empty()) f.time_format = picture_of(clock);
    // Unlike the names, the AM and PM strings are copied even when empty.
    f.am = time.item(AM_STR);
    f.pm = time.item(PM_STR);
    static constexpr nl_item kMonths[12] = {MON_1, MON_2, MON_3, MON_4, MON_5, MON_6,
                                            MON_7, MON_8, MON_9, MON_10, MON_11, MON_12};
    static constexpr nl_item kMonthsAbbr[12] = {ABMON_1, ABMON_2, ABMON_3, ABMON_4, ABMON_5, ABMON_6,
                                                ABMON_7, ABMON_8, ABMON_9, ABMON_10, ABMON_11, ABMON_12};
    static constexpr nl_item kDays[7] = {DAY_1, DAY_2, DAY_3, DAY_4, DAY_5, DAY_6, DAY_7};
    static constexpr nl_item kDaysAbbr[7] = {ABDAY_1, ABDAY_2, ABDAY_3, ABDAY_4, ABDAY_5, ABDAY_6, ABDAY_7};
    for (int m = 0; m < 12; ++m) {
      take(time, kMonths[m], f.months[m]);
      take(time, kMonthsAbbr[m], f.months_abbr[m]);
    }
    for (int d = 0; d < 7; ++d) {  // the C library counts from Sunday as well
      take(time, kDays[d], f.weekdays[d]);
      take(time, kDaysAbbr[d], f.weekdays_abbr[d]);
    }
  }
  const Locale numbers(LC_NUMERIC_MASK, named_locale("LC_NUMERIC"));
  if (numbers) {
    // Only the two separators are read, and an empty answer keeps the default from Facts.
    take(numbers, THOUSEP, f.thousands);
    take(numbers, RADIXCHAR, f.decimal);
  }
  return f;
}

}  // namespace platform::locale
