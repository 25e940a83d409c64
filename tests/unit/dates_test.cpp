/*
 * Checks the calendar code against reference tables and fixed cases: moments to ticks and weekdays
 * and back, adding units, differences, locale-driven parsing, picture formatting, duration text,
 * numbers in words and number separators. read_table loads a CSV, moment_at turns six of its
 * fields into a Moment, and text_of prints a Moment both for comparison and as the failure label.
 * The Dates fixture resets the locale to an empty Facts before and after each test, so a test that
 * installs a German or Swiss locale cannot change the tests after it.
 */
#include "vars/dates.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "vars/dateserial.h"
#include "vars/formula.h"
#include "base/duration.h"

namespace {

using vars::Moment;
using vars::TimeUnit;

// The tables tests/fixtures/dates/make_dates.py wrote from Python's datetime.
std::vector<std::vector<std::string>> read_table(const char* name) {
  // A missing file gives no rows, and the callers' row-count assertions then fail.
  const std::filesystem::path path = std::filesystem::path(ZELKO_SOURCE_DIR) / "tests/fixtures/dates" / name;
  std::ifstream file(path);
  std::vector<std::vector<std::string>> rows;
  std::string line;
  std::getline(file, line);  // the heading
  while (std::getline(file, line)) {
    std::vector<std::string> fields;
    std::stringstream split(line);
    std::string field;
    while (std::getline(split, field, ',')) fields.push_back(field);
    // getline on a stringstream drops an empty last field, so a line ending in ',' gets it back.
    // Without this, row[8] of a moments row with no serial would be out of range.
    if (!line.empty() && line.back() == ',') fields.push_back("");
    rows.push_back(fields);
  }
  return rows;
}

// Reads year through second from six consecutive fields starting at first. std::stoi throws on a
// field that is not a number.
Moment moment_at(const std::vector<std::string>& row, size_t first) {
  Moment m;
  m.year = std::stoi(row[first]);
  m.month = std::stoi(row[first + 1]);
  m.day = std::stoi(row[first + 2]);
  m.hour = std::stoi(row[first + 3]);
  m.minute = std::stoi(row[first + 4]);
  m.second = std::stoi(row[first + 5]);
  return m;
}

std::string text_of(const Moment& m) {
  char buf[64];
  // The text is zero-padded and leaves out milliseconds, so comparisons ignore them.
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", m.year, m.month, m.day, m.hour, m.minute, m.second);
  return buf;
}

TimeUnit unit_of(const std::string& word) { return vars::UnitFromText(word); }

class Dates : public ::testing::Test {
 protected:
  void SetUp() override { vars::SetCurrentLocale({}); }
  void TearDown() override { vars::SetCurrentLocale({}); }
};

TEST_F(Dates, MomentsAgreeWithTheReferenceTable) {
  const auto rows = read_table("moments.csv");
  ASSERT_GT(rows.size(), 200u);
  // Columns 0 to 5 hold the moment, 6 its ticks, 7 its weekday, and 8 an optional serial.
  for (const auto& row : rows) {
    const Moment m = moment_at(row, 0);
    const std::string where = text_of(m);
    ASSERT_TRUE(vars::IsValidMoment(m)) << where;
    EXPECT_EQ(vars::MomentToTicks(m), std::stoll(row[6])) << where;
    EXPECT_EQ(vars::WeekdayOf(m), std::stoi(row[7])) << where;
    Moment back;
    ASSERT_TRUE(vars::MomentFromTicks(vars::MomentToTicks(m), &back)) << where;
    EXPECT_EQ(text_of(back), where);
    if (!row[8].empty()) {
      const double serial = vars::dates::serial_from_date(m.year, m.month, m.day);
      EXPECT_EQ(serial, std::stod(row[8])) << where;
      if (serial > 60) {
        // weekday_from_serial gives Sunday as 1, hence the minus one to reach WeekdayOf's scale.
        // The check only covers serials past 60, the fictitious 1900-02-29.
        EXPECT_EQ(vars::dates::weekday_from_serial(serial) - 1, vars::WeekdayOf(m)) << where;
      }
    }
  }
}

TEST_F(Dates, AdditionsAgreeWithTheReferenceTable) {
  const auto rows = read_table("add.csv");
  ASSERT_GT(rows.size(), 400u);
  for (const auto& row : rows) {
    const Moment m = moment_at(row, 0);
    // Column 6 holds the unit word, 7 the amount, and 8 the expected moment or "out".
    const std::string where = text_of(m) + " + " + row[7] + " " + row[6];
    Moment out;
    const bool ok = vars::AddToMoment(m, unit_of(row[6]), std::stoll(row[7]), &out);
    if (row[8] == "out") {
      // Beyond the reference's calendar (9999) ours goes on to 30827.
      EXPECT_TRUE(!ok || out.year > 9999) << where;
      continue;
    }
    ASSERT_TRUE(ok) << where;
    EXPECT_EQ(text_of(out), row[8]) << where;
  }
}

TEST_F(Dates, DifferencesAgreeWithTheReferenceTable) {
  const auto rows = read_table("diff.csv");
  ASSERT_GT(rows.size(), 150u);
  for (const auto& row : rows) {
    const Moment a = moment_at(row, 0), b = moment_at(row, 6);
    // The second moment starts at column 6, the unit is in column 12 and the expected count in
    // column 13.
    EXPECT_EQ(vars::DifferenceInUnits(a, b, unit_of(row[12])), std::stoll(row[13]))
        << text_of(a) << " to " << text_of(b) << " in " << row[12];
  }
}

TEST_F(Dates, UnitsAndRangeLimits) {
  // Unit words match without regard to case and with or without "(s)"; an unknown word falls back
  // to days.
  EXPECT_EQ(unit_of("Years"), TimeUnit::kYear);
  EXPECT_EQ(unit_of("month(s)"), TimeUnit::kMonth);
  EXPECT_EQ(unit_of("HOURS"), TimeUnit::kHour);
  EXPECT_EQ(unit_of("minutes"), TimeUnit::kMinute);
  EXPECT_EQ(unit_of("seconds"), TimeUnit::kSecond);
  EXPECT_EQ(unit_of("fortnight"), TimeUnit::kDay);
  // Both values are multiples of 864000000000 (86400 × 10^7): 31 of them for a month and 365 for a
  // year.
  EXPECT_EQ(vars::UnitTicks(TimeUnit::kMonth), 26784000000000);
  EXPECT_EQ(vars::UnitTicks(TimeUnit::kYear), 315360000000000);
  // The range runs from 1601-01-01 00:00:00.000 to 30827-12-31 23:59:59.999. Stepping past either
  // end, or by an amount that overflows, fails.
  const Moment first{1601, 1, 1, 0, 0, 0, 0}, last{30827, 12, 31, 23, 59, 59, 999};
  Moment out;
  EXPECT_FALSE(vars::AddToMoment(first, TimeUnit::kSecond, -1, &out));
  EXPECT_FALSE(vars::AddToMoment(last, TimeUnit::kDay, 1, &out));
  EXPECT_FALSE(vars::AddToMoment(first, TimeUnit::kYear, INT32_MAX, &out));
  EXPECT_FALSE(vars::AddToMoment(first, TimeUnit::kSecond, INT64_MAX, &out));
  // 29226 years back from 30827 lands exactly on 1601.
  EXPECT_TRUE(vars::AddToMoment(last, TimeUnit::kMonth, -12 * 29226, &out));
  EXPECT_EQ(out.year, 1601);
  EXPECT_FALSE(vars::AddToMoment({2023, 2, 29, 0, 0, 0, 0}, TimeUnit::kDay, 1, &out));  // no such day
  // 23:59 to 00:01 of the next day crosses one day and one hour.
  const Moment late{2024, 3, 1, 23, 59, 0, 0}, early{2024, 3, 2, 0, 1, 0, 0};
  EXPECT_EQ(vars::DifferenceInUnits(late, early, TimeUnit::kDay), 1);
  EXPECT_EQ(vars::DifferenceInUnits(late, early, TimeUnit::kHour), 1);
}

TEST_F(Dates, ParsingFollowsTheLocalesOrder) {
  // Parts a text does not give come from now. A date keeps now's time of day, a missing year
  // becomes 2024, and a single-part hint changes only that part.
  const Moment now{2024, 5, 17, 14, 30, 15, 250};
  struct Case {
    const char* text;
    bool time;
    const char* hint;
    const char* want;  // nullptr: not a valid date or time
  } us[] = {
      {"2/3/2001", false, "", "2001-02-03 14:30:15"},
      {"02-03-2001", false, "", "2001-02-03 14:30:15"},
      {"2001-02-03", false, "", "2001-02-03 14:30:15"},  // a leading year reads year first
      {"12/31/99", false, "", "1999-12-31 14:30:15"},
      {"1/2/03", false, "", "2003-01-02 14:30:15"},
      {"7/4", false, "", "2024-07-04 14:30:15"},
      {"13/1/2001", false, "", nullptr},
      {"2/30/2001", false, "", nullptr},
      {"9", false, "{day}", "2024-05-09 14:30:15"},
      {"11", false, "{Month}", "2024-11-17 14:30:15"},
      {"25", false, "{year}", "2025-05-17 14:30:15"},
      {"8", true, "{hour}", "2024-05-17 08:30:15"},
      {"5", true, "{Minute}", "2024-05-17 14:05:15"},
      {"9", false, "{day} {month}", "2024-09-17 14:30:15"},  // two braces: not a single part
      {"4:05:06", true, "", "2024-05-17 04:05:06"},
      {"4:05 PM", true, "", "2024-05-17 16:05:00"},
      {"12:15 pm", true, "", "2024-05-17 12:15:00"},
      {"12:15 AM", true, "", "2024-05-17 00:15:00"},
      {"23.59", true, "", "2024-05-17 23:59:00"},
      {"25:00", true, "", nullptr},
  };
  for (const Case& c : us) {
    Moment m;
    const bool ok = vars::ParseDateText(c.text, c.time, c.hint, now, &m);
    EXPECT_EQ(ok, c.want != nullptr) << c.text;
    if (ok && c.want) {
      EXPECT_EQ(text_of(m), c.want) << c.text;
    }
  }
  // Day-first order with '.' separators follows from the German short-date picture, and a 24-hour
  // time format reads "17:45".
  platform::locale::Facts german;
  german.short_date = "dd.MM.yyyy";
  german.time_format = "HH:mm:ss";
  vars::SetCurrentLocale(german);
  Moment m;
  ASSERT_TRUE(vars::ParseDateText("03.02.2001", false, "", now, &m));
  EXPECT_EQ(text_of(m), "2001-02-03 14:30:15");
  ASSERT_TRUE(vars::ParseDateText("17:45", true, "", now, &m));
  EXPECT_EQ(text_of(m), "2024-05-17 17:45:00");
  // A year-first picture reads "2001/2/3" with a one-digit month and day.
  platform::locale::Facts iso;
  iso.short_date = "yyyy/MM/dd";
  vars::SetCurrentLocale(iso);
  ASSERT_TRUE(vars::ParseDateText("2001/2/3", false, "", now, &m));
  EXPECT_EQ(text_of(m), "2001-02-03 14:30:15");
}

// Quoted text is copied as it stands, and '' gives one apostrophe. kTimeNoSeconds drops the
// seconds, kTimeNoMarker drops the AM/PM marker together with its space, and kTimeForce24 prints
// hours on the 24-hour clock.
TEST_F(Dates, PrintingThroughPictures) {
  const Moment m{2001, 2, 3, 16, 5, 6, 0};
  struct Case {
    const char* picture;
    unsigned flags;
    const char* want;
  } cases[] = {
      {"M/d/yyyy", 0, "2/3/2001"},
      {"dd.MM.yy", 0, "03.02.01"},
      {"dddd, MMMM d, yyyy", 0, "Saturday, February 3, 2001"},
      {"ddd d MMM", 0, "Sat 3 Feb"},
      {"'Day' d 'of' M, ''yy", 0, "Day 3 of 2, '01"},
      {"h:mm:ss tt", 0, "4:05:06 PM"},
      {"hh:mm t", 0, "04:05 P"},
      {"h:mm:ss tt", vars::kTimeNoSeconds, "4:05 PM"},
      {"h:mm:ss tt", vars::kTimeNoMarker | vars::kTimeForce24, "16:05:06"},
      {"tt h:mm:ss", vars::kTimeNoMarker, "4:05:06"},
      {"HH:mm:ss", vars::kTimeNoSeconds, "16:05"},
  };
  for (const Case& c : cases) EXPECT_EQ(vars::FormatMoment(m, c.picture, c.flags), c.want) << c.picture;
  EXPECT_EQ(vars::ShortDateText(m), "2/3/2001");
  // Hour 0 prints as 12 with AM on the 12-hour clock.
  EXPECT_EQ(vars::TimeText({2001, 2, 3, 0, 7, 0, 0}, 0), "12:07:00 AM");
  EXPECT_EQ(vars::WeekdayName(0, true), "Sunday");
  EXPECT_EQ(vars::WeekdayName(6, false), "Sat");
  EXPECT_EQ(vars::MonthName(12, true), "December");
  // Month 13 is outside the table and gives empty text.
  EXPECT_EQ(vars::MonthName(13, true), "");
}

// The input is in milliseconds. Below one second the text is fixed, and below a minute whole
// seconds are counted (59999 gives 59). After that come m:ss and h:mm:ss up to 24:00:00, and
// beyond a day the day count goes first. INT32_MAX ms is 2147483 s, which is 24 days and 73883 s,
// or 20:31:23.
TEST_F(Dates, TicksToText) {
  struct Case {
    int64_t ms;
    const char* want;
  } cases[] = {
      {0, "less than 1 second"},  {999, "less than 1 second"}, {1000, "1 second"},
      {59999, "59 seconds"},      {61000, "1:01"},             {3600000, "1:00:00"},
      {86400000, "24:00:00"},     {90061000, "1 Day + 1:01:01"}, {180000000, "2 Days + 2:00:00"},
      {-61000, "-1:01"},          {INT32_MAX, "24 Days + 20:31:23"},
  };
  for (const Case& c : cases) EXPECT_EQ(duration::ticks_to_text(c.ms), c.want) << c.ms;
}

// Currency signs and commas are ignored, the fraction is read digit by digit after "point", and a
// zero whole part is left out. 3000000000 is out of range while 2000000000 is not.
TEST_F(Dates, NumbersInWords) {
  struct Case {
    const char* text;
    const char* want;
  } cases[] = {
      {"1234.5", "One Thousand Two Hundred Thirty Four point Five"},
      {"$1,000,000", "One Million"},
      {"3000000000", "(Out of Range)"},
      {"0", "Zero"},
      {"0.25", "point Two Five"},
      {"10", "Ten"},
      {"17", "Seventeen"},
      {"90", "Ninety"},
      {"2000000000", "Two Billion"},
      {"1001001", "One Million One Thousand One"},
      {"999999999", "Nine Hundred Ninety Nine Million Nine Hundred Ninety Nine Thousand Nine Hundred Ninety Nine"},
      {"110", "One Hundred Ten"},
  };
  for (const Case& c : cases) EXPECT_EQ(vars::NumberToWords(c.text), c.want) << c.text;
}

// In date pictures, "mm" after an hour means minutes and otherwise months, as "d/m/yy" shows.
// Serial 60 prints the fictitious 1900-02-29.
TEST_F(Dates, PictureFormats) {
  // Serial 36925.6715 is 2001-02-03 16:07:12 (a Saturday).
  const double serial = vars::dates::serial_from_moment(2001, 2, 3, 16, 7, 12);
  struct Case {
    double value;
    const char* picture;
    const char* want;
  } cases[] = {
      {1234.5, "#,##0.00", "1,234.50"},
      {1234.5, "$#,##0.00", "$1,234.50"},
      {-1234.5, "(#,##0.00)", "(1,234.50)"},
      {0.5, "#.00", ".50"},
      {7, "000", "007"},
      {3.14159, "@", "3.14159"},
      {serial, "yyyy-mm-dd hh:mm:ss", "2001-02-03 16:07:12"},
      {serial, "d/m/yy", "3/2/01"},
      {serial, "dddd d mmmm", "Saturday 3 February"},
      {serial, "ddd mmm", "Sat Feb"},
      {serial, "h:mm AM/PM", "4:07 PM"},
      {serial, "hh:mm", "16:07"},
      {60, "yyyy-mm-dd", "1900-02-29"},
      {61, "yyyy-mm-dd", "1900-03-01"},
  };
  for (const Case& c : cases) EXPECT_EQ(vars::FormatPicture(c.value, c.picture), c.want) << c.picture;
}

// Commas are removed only when they mark groups of three, so "1,23" stays as it is.
TEST_F(Dates, NumberSeparators) {
  EXPECT_EQ(vars::NormaliseNumber("1,234,567.5"), "1234567.5");
  EXPECT_EQ(vars::NormaliseNumber("1,23"), "1,23");  // not a group of three
  EXPECT_EQ(vars::GroupNumber("1234567.5"), "1,234,567.5");
  EXPECT_EQ(vars::GroupNumber("999"), "999");
  platform::locale::Facts swiss;
  swiss.thousands = "'";
  swiss.decimal = ",";
  vars::SetCurrentLocale(swiss);
  EXPECT_EQ(vars::NormaliseNumber("1'234,5"), "1234.5");
  EXPECT_EQ(vars::GroupNumber("1234.5"), "1'234,5");
}

}  // namespace
