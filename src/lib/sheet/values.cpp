// Plain readings of number and date texts, date serials and cell names.
#include <charconv>

#include "lib/sheet/sheet.h"

namespace sheet {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Days from 1970-01-01 to a proleptic Gregorian date.
int64_t days_from_civil(int64_t y, int m, int d) {
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

int days_in_month(int y, int m) {
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (m != 2) return kDays[m - 1];
  bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
  return leap ? 29 : 28;
}

// A run of at most 9 digits as a number; false for anything else.
bool small_number(std::string_view s, int* out) {
  if (s.empty() || s.size() > 9) return false;
  int v = 0;
  for (char c : s) {
    if (!is_digit(c)) return false;
    v = v * 10 + (c - '0');
  }
  *out = v;
  return true;
}

}  // namespace

bool date_serial(int year, int month, int day, double* serial) {
  if (year < 1900 || year > 9999 || month < 1 || month > 12) return false;
  if (day < 1 || day > days_in_month(year, month)) return false;
  int64_t n = days_from_civil(year, month, day) - days_from_civil(1899, 12, 31);
  // Spreadsheets count a 29 February 1900 that never was: every later day is one higher.
  if (n >= 60) ++n;
  *serial = double(n);
  return true;
}

bool default_date_serial(std::string_view text, double* serial) {
  size_t a = text.find('/');
  if (a == std::string_view::npos) return false;
  size_t b = text.find('/', a + 1);
  if (b == std::string_view::npos || text.find('/', b + 1) != std::string_view::npos) return false;
  std::string_view p1 = text.substr(0, a), p2 = text.substr(a + 1, b - a - 1), p3 = text.substr(b + 1);
  int n1, n2, n3;
  if (!small_number(p1, &n1) || !small_number(p2, &n2) || !small_number(p3, &n3)) return false;
  int year, month, day;
  std::string_view year_text;
  if (p1.size() >= 3) {
    year = n1, month = n2, day = n3, year_text = p1;
  } else {
    month = n1, day = n2, year = n3, year_text = p3;
  }
  if (year_text.size() <= 2) year += year < 50 ? 2000 : 1900;
  return date_serial(year, month, day, serial);
}

bool default_number_value(std::string_view text, double* value) {
  // The text without "$" and ",", its blanks trimmed: an optional sign, digits, one point.
  char buf[64];
  size_t n = 0;
  for (char c : text) {
    if (c == '$' || c == ',' || (c == ' ' && n == 0)) continue;
    if (n == sizeof buf) return false;  // longer than any number worth reading
    buf[n++] = c;
  }
  while (n > 0 && buf[n - 1] == ' ') --n;
  size_t i = (n > 0 && (buf[0] == '+' || buf[0] == '-')) ? 1 : 0;
  size_t digits = 0, points = 0;
  for (size_t k = i; k < n; ++k) {
    if (is_digit(buf[k])) {
      ++digits;
    } else if (buf[k] == '.' && points == 0) {
      ++points;
    } else {
      return false;
    }
  }
  if (digits == 0) return false;
  // from_chars takes no "+" and reads the same whatever the C locale says.
  size_t from = buf[0] == '+' ? 1 : 0;
  return std::from_chars(buf + from, buf + n, *value).ec == std::errc();
}

bool parse_cell_reference(std::string_view ref, int* column, int* row) {
  size_t i = 0;
  int col = 0;
  while (i < ref.size() && i < 3) {
    char c = ref[i];
    if (c >= 'a' && c <= 'z') c = char(c - 32);
    if (c < 'A' || c > 'Z') break;
    col = col * 26 + (c - 'A' + 1);
    ++i;
  }
  if (i == 0 || i > 2) return false;
  int r = 0;
  if (!small_number(ref.substr(i), &r) || r == 0) return false;
  *column = col;
  *row = r;
  return true;
}

std::string cell_name(int column, int row) {
  char letters[8];
  size_t n = sizeof letters;
  for (int c = column; c > 0 && n > 0; c = (c - 1) / 26) letters[--n] = char('A' + (c - 1) % 26);
  if (n == sizeof letters) letters[--n] = '?';
  return std::string(letters + n, sizeof letters - n) + std::to_string(row);
}

}  // namespace sheet
