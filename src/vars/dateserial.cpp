// Date serials. OS-independent.
//
// Day counts go through days since 1970-01-01 with floor division, which keeps the
// Gregorian rules exact for negative years too; the Julian day of 1970-01-01 is 2,440,588.
#include "vars/dateserial.h"

#include <cmath>

namespace vars::dates {

namespace {

constexpr int64_t kJulianOf1970 = 2440588;
// Serials above 60 are Julian day - 2,415,019; below, one more, so that they land on the right
// dates around the fictitious 1900-02-29.
constexpr int64_t kSerialOffset = 2415019;
constexpr int64_t kFictitiousDay = 60;
// About a million years either side of 1900: enough for any calendar, small enough that no
// conversion below overflows.
constexpr double kSerialLimit = 365.2425 * 1e6;

int64_t floor_div(int64_t a, int64_t b) {
  int64_t q = a / b;
  return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}

int64_t days_from_civil(int64_t y, int m, int d) {
  y -= m <= 2;
  const int64_t era = floor_div(y, 400);
  const int64_t yoe = y - era * 400;
  const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

Date civil_from_days(int64_t z) {
  z += 719468;
  const int64_t era = floor_div(z, 146097);
  const int64_t doe = z - era * 146097;
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  const int day = int(doy - (153 * mp + 2) / 5 + 1);
  const int month = int(mp < 10 ? mp + 3 : mp - 9);
  return {yoe + era * 400 + (month <= 2), month, day};
}

// The serial's whole part as a day count, held inside the supported range.
int64_t whole_days(double serial) {
  if (std::isnan(serial)) return 0;
  if (serial > kSerialLimit) return int64_t(kSerialLimit);
  if (serial < -kSerialLimit) return -int64_t(kSerialLimit);
  return int64_t(std::floor(serial));
}

int64_t julian_of_serial_day(int64_t n) { return n >= kFictitiousDay ? n + kSerialOffset : n + kSerialOffset + 1; }

}  // namespace

bool is_leap_year(int64_t year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int days_in_month(int64_t year, int month) {
  static constexpr int kLengths[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month < 1 || month > 12) return 0;
  return month == 2 && is_leap_year(year) ? 29 : kLengths[month - 1];
}

int day_of_year(const Date& date) {
  int n = date.day;
  for (int m = 1; m < date.month; ++m) n += days_in_month(date.year, m);
  return n;
}

int64_t julian_day(int64_t year, int month, int day) {
  return days_from_civil(year, month, day) + kJulianOf1970;
}

Date date_from_julian_day(int64_t julian) { return civil_from_days(julian - kJulianOf1970); }

double serial_from_date(int64_t year, int64_t month, int64_t day) {
  // Arguments come from user numbers; keep them where the arithmetic cannot overflow.
  constexpr int64_t kLimit = 100000000;
  auto clamp = [](int64_t v) { return v > kLimit ? kLimit : (v < -kLimit ? -kLimit : v); };
  year = clamp(year);
  month = clamp(month);
  day = clamp(day);
  year += floor_div(month - 1, 12);
  month = month - 1 - floor_div(month - 1, 12) * 12 + 1;
  if (year == 1900 && month == 2 && day == 29) return double(kFictitiousDay);
  const int64_t julian = julian_day(year, int(month), 1) + day - 1;
  const int64_t serial = julian - kSerialOffset;
  return double(serial > kFictitiousDay ? serial : serial - 1);
}

Date date_from_serial(double serial) {
  const int64_t n = whole_days(serial);
  if (n == kFictitiousDay) return {1900, 2, 29};
  return date_from_julian_day(julian_of_serial_day(n));
}

TimeOfDay time_from_serial(double serial) {
  if (!std::isfinite(serial)) return {};
  double fraction = serial - std::floor(serial);
  int64_t seconds = int64_t(std::floor(fraction * 86400.0 + 0.5));
  if (seconds > 86399) seconds = 86399;
  if (seconds < 0) seconds = 0;
  return {int(seconds / 3600), int(seconds / 60 % 60), int(seconds % 60)};
}

int weekday_from_serial(double serial) {
  const int64_t julian = julian_of_serial_day(whole_days(serial));
  // Julian day 0 was a Monday.
  return int((julian + 1) % 7 + 7) % 7 + 1;
}

double serial_from_time(double hours, double minutes, double seconds) {
  return std::fmod(hours * 3600.0 + minutes * 60.0 + seconds, 86400.0) / 86400.0;
}

double serial_from_moment(int64_t year, int month, int day, int hour, int minute, int second) {
  return serial_from_date(year, month, day) + (hour * 3600.0 + minute * 60.0 + second) / 86400.0;
}

}  // namespace vars::dates
