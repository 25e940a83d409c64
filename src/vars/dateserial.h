// Date serials: dates and times as one number, a day count where 1 is 1900-01-01, 60 the
// fictitious 1900-02-29 that spreadsheets keep, 61 1900-03-01, and the fraction the time of
// day (0.5 is noon). Calendar arithmetic is proleptic Gregorian for every year.
#pragma once

#include <cstdint>

namespace vars::dates {

struct Date {
  int64_t year = 0;
  int month = 0;  // 1-12
  int day = 0;    // 1-31
};

struct TimeOfDay {
  int hour = 0, minute = 0, second = 0;
};

bool is_leap_year(int64_t year);
int days_in_month(int64_t year, int month);
int day_of_year(const Date& date);  // 1-366

// Julian day numbers (day 0 began at noon on 4713 BC January 1, Julian calendar).
int64_t julian_day(int64_t year, int month, int day);
Date date_from_julian_day(int64_t julian);

// Serial of a calendar date. Months outside 1-12 carry into the year and days outside the
// month carry into the neighbouring months, so (2024, 13, 1) is 2025-01-01 and (2024, 3, 0)
// is 2024-02-29. (1900, 2, 29) is the fictitious day 60.
double serial_from_date(int64_t year, int64_t month, int64_t day);
// The date of the serial's whole part; 60 gives 1900-02-29. Serials far outside any calendar
// are held at about a million years either side.
Date date_from_serial(double serial);
// The time of day of the serial's fraction, to the nearest second (never 24:00:00).
TimeOfDay time_from_serial(double serial);
// Day of the week, 1 = Sunday ... 7 = Saturday.
int weekday_from_serial(double serial);

// (h x 3600 + m x 60 + s) modulo 86,400, as a fraction of a day.
double serial_from_time(double hours, double minutes, double seconds);
// A calendar date and time of day as one serial.
double serial_from_moment(int64_t year, int month, int day, int hour, int minute, int second);

}  // namespace vars::dates
