#include "platform/locale.h"

#include <windows.h>

namespace platform::locale {

namespace {

// One item of the user's default locale; the default stays when the system has none.
void take(LCTYPE type, std::string& into) {
  char buf[256];
  const int n = GetLocaleInfoA(LOCALE_USER_DEFAULT, type, buf, sizeof buf);
  if (n > 1) into.assign(buf, size_t(n - 1));
}

// A time marker may be empty on purpose (24-hour locales).
void take_marker(LCTYPE type, std::string& into) {
  char buf[256];
  const int n = GetLocaleInfoA(LOCALE_USER_DEFAULT, type, buf, sizeof buf);
  if (n >= 1) into.assign(buf, size_t(n - 1));
}

}  // namespace

Facts user_facts() {
  Facts f;
  take(LOCALE_SSHORTDATE, f.short_date);
  take(LOCALE_STIMEFORMAT, f.time_format);
  take_marker(LOCALE_S1159, f.am);
  take_marker(LOCALE_S2359, f.pm);
  take(LOCALE_STHOUSAND, f.thousands);
  take(LOCALE_SDECIMAL, f.decimal);
  for (int m = 0; m < 12; ++m) {
    take(LOCALE_SMONTHNAME1 + LCTYPE(m), f.months[m]);
    take(LOCALE_SABBREVMONTHNAME1 + LCTYPE(m), f.months_abbr[m]);
  }
  // The system counts weekdays from Monday (name 1) to Sunday (name 7).
  for (int d = 0; d < 7; ++d) {
    const int day = (d + 6) % 7;  // Sunday is the seventh name
    take(LOCALE_SDAYNAME1 + LCTYPE(day), f.weekdays[d]);
    take(LOCALE_SABBREVDAYNAME1 + LCTYPE(day), f.weekdays_abbr[d]);
  }
  return f;
}

}  // namespace platform::locale
