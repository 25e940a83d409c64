/*
 * Checks the day-serial arithmetic, where serial 1 is 1900-01-01, serial 60 is the fictitious
 * 1900-02-29, later days sit one above a plain day count, and the fraction is the time of day. The
 * tests convert in both directions, check how out-of-range months and days carry over, and confirm
 * that extreme or NaN serials still give a calendar date, a time and a weekday.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "vars/dateserial.h"

using namespace vars::dates;

namespace {

struct DateCase {
  int64_t year;
  int month, day;
  double serial;
};

// Both directions, around the fictitious 1900-02-29 and far from it.
const DateCase kDates[] = {
    {1899, 12, 31, 0},       {1900, 1, 1, 1},         {1900, 1, 31, 31},      {1900, 2, 28, 59},
    {1900, 2, 29, 60},       {1900, 3, 1, 61},        {1900, 12, 31, 366},    {1901, 1, 1, 367},
    {1970, 1, 1, 25569},     {2000, 2, 29, 36585},    {2024, 2, 29, 45351},   {9999, 12, 31, 2958465},
    {1899, 12, 30, -1},      {1600, 3, 1, -109512},   {1, 1, 1, -693594},     {-4713, 11, 24, -2415020},
};

TEST(DateSerial, DatesAndSerialsBothWays) {
  for (const DateCase& c : kDates) {
    SCOPED_TRACE(std::to_string(c.year) + "-" + std::to_string(c.month) + "-" + std::to_string(c.day));
    EXPECT_EQ(serial_from_date(c.year, c.month, c.day), c.serial);
    // Adding 0.75 checks that the time of day is dropped rather than rounded into the next day.
    const Date d = date_from_serial(c.serial + 0.75);
    EXPECT_EQ(d.year, c.year);
    EXPECT_EQ(d.month, c.month);
    EXPECT_EQ(d.day, c.day);
  }
}

TEST(DateSerial, MonthsAndDaysCarryOver) {
  EXPECT_EQ(serial_from_date(2024, 13, 1), serial_from_date(2025, 1, 1));
  EXPECT_EQ(serial_from_date(2024, 0, 1), serial_from_date(2023, 12, 1));
  EXPECT_EQ(serial_from_date(2024, -11, 1), serial_from_date(2023, 1, 1));
  EXPECT_EQ(serial_from_date(2024, 3, 0), serial_from_date(2024, 2, 29));
  // A month outside 1 to 12 moves the year, and day 0 is the last day of the previous month.
  // 2023-02-29 rolls over to March 1.
  EXPECT_EQ(serial_from_date(2023, 2, 29), serial_from_date(2023, 3, 1));
  // Carried days follow the real calendar: only 1900-02-29 as written is the fictitious day.
  EXPECT_EQ(serial_from_date(1900, 1, 59), 59);
  // Day 60 of January 1900 is 1900-03-01, serial 61, so the fictitious day is skipped.
  EXPECT_EQ(serial_from_date(1900, 1, 60), 61);
}

TEST(DateSerial, WeekdaysAndCalendar) {
  // Weekdays count from 1 for Sunday to 7 for Saturday.
  EXPECT_EQ(weekday_from_serial(45351), 5);  // 2024-02-29, a Thursday
  EXPECT_EQ(weekday_from_serial(1), 2);      // 1900-01-01, a Monday
  EXPECT_EQ(weekday_from_serial(61), 5);     // 1900-03-01, a Thursday
  EXPECT_EQ(weekday_from_serial(0), 1);      // 1899-12-31, a Sunday
  EXPECT_EQ(weekday_from_serial(-693594), 2);
  EXPECT_TRUE(is_leap_year(2000));
  EXPECT_FALSE(is_leap_year(1900));
  EXPECT_TRUE(is_leap_year(2024));
  EXPECT_EQ(days_in_month(2023, 2), 28);
  EXPECT_EQ(days_in_month(2024, 2), 29);
  EXPECT_EQ(day_of_year({2024, 12, 31}), 366);
  EXPECT_EQ(julian_day(2000, 1, 1), 2451545);
  const Date d = date_from_julian_day(2451545);
  EXPECT_EQ(d.year * 10000 + d.month * 100 + d.day, 20000101);
}

TEST(DateSerial, TimesOfDay) {
  struct {
    double serial;
    int h, m, s;
  } cases[] = {
      {0.5, 12, 0, 0},           {45351.75, 18, 0, 0},     {0.99999999, 23, 59, 59}, {1.0 / 86400 * 3723, 1, 2, 3},
      {-0.25, 18, 0, 0},         {0.000005, 0, 0, 0},      {0.0000060, 0, 0, 1},
  };
  // The fraction is taken within one day, so -0.25 gives 18:00. Seconds round to the nearest:
  // 0.000005 day (0.43 s) gives 0 and 0.000006 (0.52 s) gives 1, while 0.99999999 stays at
  // 23:59:59.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.serial);
    const TimeOfDay t = time_from_serial(c.serial);
    EXPECT_EQ(t.hour * 10000 + t.minute * 100 + t.second, c.h * 10000 + c.m * 100 + c.s);
  }
  EXPECT_EQ(serial_from_time(12, 0, 0), 0.5);
  EXPECT_EQ(serial_from_time(25, 0, 0), 1.0 / 24);  // modulo one day
  EXPECT_EQ(serial_from_moment(2024, 2, 29, 18, 0, 0), 45351.75);
}

TEST(DateSerial, FarAndBrokenSerialsStayInsideTheCalendar) {
  for (double s : {1e300, -1e300, std::nan(""), 1e18, -1e18}) {
    const Date d = date_from_serial(s);
    EXPECT_GE(d.month, 1);
    EXPECT_LE(d.month, 12);
    EXPECT_GE(d.day, 1);
    const TimeOfDay t = time_from_serial(s);
    EXPECT_LT(t.hour, 24);
    EXPECT_GE(weekday_from_serial(s), 1);
    EXPECT_LE(weekday_from_serial(s), 7);
  }
  // Even the largest inputs must not overflow to zero or below.
  EXPECT_GT(serial_from_date(INT64_MAX, INT64_MAX, INT64_MAX), 0);
}

}  // namespace
