// Numbers in words, picture formats and the operating-system name. OS-independent; month
// and weekday names and the thousands separator come from the FormulaHost.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <vector>

#include "base/str.h"
#include "vars/dateserial.h"
#include "vars/formula_eval.h"

namespace vars {

namespace {

// Besides the ones place of a number, this table supplies the hundreds digit in add_group and each
// digit after "point" in NumberToWords.
constexpr const char* kUnits[10] = {"Zero", "One", "Two", "Three", "Four", "Five", "Six", "Seven", "Eight", "Nine"};
constexpr const char* kTeens[10] = {"Ten",     "Eleven",  "Twelve",    "Thirteen", "Fourteen",
                                    "Fifteen", "Sixteen", "Seventeen", "Eighteen", "Nineteen"};
// Entries 0 and 1 stay empty because add_group only indexes this table when the remainder is 20 or
// more.
constexpr const char* kTens[10] = {"",      "",      "Twenty",  "Thirty", "Forty",
                                   "Fifty", "Sixty", "Seventy", "Eighty", "Ninety"};

// Puts a single space before every word except the first, so callers never have to trim a leading
// or doubled blank.
void add_word(std::string& out, std::string_view word) {
  if (!out.empty()) out += ' ';
  out += word;
}

// Spells out a group of 0 to 999, for example 315 as "Three Hundred Fifteen" and 40 as "Forty". A
// group of 0 adds nothing, so callers skip zero groups.
void add_group(std::string& out, int group) {
  if (group >= 100) {
    add_word(out, kUnits[group / 100]);
    add_word(out, "Hundred");
  }
  const int rest = group % 100;
  if (rest >= 20) {
    add_word(out, kTens[rest / 10]);
    if (rest % 10) add_word(out, kUnits[rest % 10]);
  } else if (rest >= 10) {
    add_word(out, kTeens[rest - 10]);
  } else if (rest > 0) {
    add_word(out, kUnits[rest]);
  }
}

// The buffer holds the integer digits of the largest double plus the sign, point and requested
// decimals; the string is then cut to what to_chars wrote.
std::string fixed(double x, int decimals) {
  std::string text(400 + size_t(decimals), '\0');
  char* end = std::to_chars(text.data(), text.data() + text.size(), x, std::chars_format::fixed, decimals).ptr;
  text.resize(size_t(end - text.data()));
  return text;
}

// ---- Number pictures ----------------------------------------------------------------------

void insert_groups(std::string& text, std::string_view separator) {
  // Finds the run of digits left of the point (or of the end) and inserts a separator every three
  // digits, working right to left so earlier positions stay valid. For example, "1234567.50"
  // becomes "1,234,567.50".
  size_t end = text.find('.');
  if (end == std::string::npos) end = text.size();
  size_t begin = end;
  while (begin > 0 && text[begin - 1] >= '0' && text[begin - 1] <= '9') --begin;
  for (size_t at = end; at > begin + 3; at -= 3) text.insert(at - 3, separator);
}

// Traced example: 1234.5 with "#,##0.00" sets group; pic is "##0.00", zeros is 1, decimals is 2
// and width is 4. The text is "1234.50", which becomes "1,234.50".
std::string number_picture(double value, std::string_view picture) {
  const bool group = str::contains(picture, ",");
  const bool dollar = str::contains(picture, "$");
  const bool parens = str::contains(picture, "(") && str::contains(picture, ")");
  std::string pic;
  for (char c : picture)
    if (c != ',' && c != '$' && c != '(' && c != ')' && c != '_' && c != ' ' && c != '\t') pic += c;
  const size_t point = pic.find('.');
  const bool has_point = point != std::string::npos;
  // Only '0' characters before the point reserve width; '#' and other characters reserve none.
  const int zeros = int(std::count(pic.begin(), has_point ? pic.begin() + long(point) : pic.end(), '0'));
  const int decimals = std::min(has_point ? int(pic.size() - point - 1) : 0, 340);
  const bool negative = value < 0;
  // Width counts one character for the point, one per leading zero, the decimals and the sign,
  // capped at kFormulaTextMax.
  const size_t width = std::min<size_t>(size_t(int(has_point) + zeros + decimals + int(negative)), kFormulaTextMax);

  // The tiny addend makes values stored just below a rounding half round up: 2.675 is held as
  // 2.67499..., yet it prints "2.68" with two decimals.
  std::string text = fixed(value + 0.0000000001, decimals);
  if (text.size() < width) {
    // Zero fill keeps the minus sign in front. For example, -5 with "000" gives width 4, so "-5"
    // becomes "-005".
    const bool zero_fill = !pic.empty() && pic[0] == '0';
    const size_t at = zero_fill && text[0] == '-' ? 1 : 0;
    text.insert(at, width - text.size(), zero_fill ? '0' : ' ');
  }
  // With zero decimals, such as the picture "0.", to_chars writes no point, so one is appended
  // here.
  if (has_point && text.find('.') == std::string::npos) text += '.';
  // Without a '0' before the point, a pure fraction loses its leading zero: 0.5 with ".00" gives
  // ".50", and -0.5 gives "-.50".
  if (zeros == 0 && text.compare(0, 2, "0.") == 0) text.erase(0, 1);
  if (zeros == 0 && text.compare(0, 3, "-0.") == 0) text.erase(1, 1);
  // Once the text has a point, blank padding is turned into zeros as well.
  if (text.find('.') != std::string::npos)
    for (size_t i = 0; i < text.size() && text[i] == ' '; ++i) text[i] = '0';
  if (group && std::fabs(value) >= 1000) insert_groups(text, formula_host().thousands_separator());
  if (dollar) text.insert(0, 1, '$');
  // Parentheses replace the minus sign, and only for negative values.
  if (parens && negative) {
    text.erase(std::remove(text.begin(), text.end(), '-'), text.end());
    text = "(" + text + ")";
  }
  return text;
}

// ---- Date and time pictures ---------------------------------------------------------------

enum class Field { kLiteral, kAmPm, kYear, kMonth, kMinute, kDay, kHour, kSecond };

struct Piece {
  Field field;
  std::string text;  // a literal, or the run of letters that names the field
};

bool starts_with_nocase(std::string_view s, size_t at, std::string_view word) {
  return s.size() - at >= word.size() && str::iequals(s.substr(at, word.size()), word);
}

// Every 'm' starts out as a month; find_minutes later turns some runs into minutes. Letters other
// than these five are literals.
Field letter_field(char c) {
  switch (str::lower(c)) {
    case 'y': return Field::kYear;
    case 'm': return Field::kMonth;
    case 'd': return Field::kDay;
    case 'h': return Field::kHour;
    case 's': return Field::kSecond;
    default: return Field::kLiteral;
  }
}

// "AM/PM" is tested first so that its letters are not read as fields. Adjacent literal characters
// merge into one piece, and same-letter runs are matched case-insensitively, so "dd/Mm yyyy"
// yields dd, "/", Mm, " ", yyyy.
std::vector<Piece> split_picture(std::string_view picture) {
  std::vector<Piece> pieces;
  size_t i = 0;
  while (i < picture.size()) {
    if (starts_with_nocase(picture, i, "AM/PM")) {
      pieces.push_back({Field::kAmPm, std::string(picture.substr(i, 5))});
      i += 5;
      continue;
    }
    const Field f = letter_field(picture[i]);
    size_t j = i + 1;
    if (f != Field::kLiteral)
      while (j < picture.size() && str::lower(picture[j]) == str::lower(picture[i])) ++j;
    if (f == Field::kLiteral && !pieces.empty() && pieces.back().field == Field::kLiteral)
      pieces.back().text += picture[i];
    else
      pieces.push_back({f, std::string(picture.substr(i, j - i))});
    i = j;
  }
  return pieces;
}

// Literal pieces always hold at least one character, so back() and [0] are valid here.
bool literal_next_to_colon(const std::vector<Piece>& pieces, size_t k) {
  const bool before = k > 0 && pieces[k - 1].field == Field::kLiteral && pieces[k - 1].text.back() == ':';
  const bool after = k + 1 < pieces.size() && pieces[k + 1].field == Field::kLiteral && pieces[k + 1].text[0] == ':';
  return before || after;
}

// Seconds count as following when they come next or after a literal made only of blanks and tabs,
// as in "mm ss".
bool seconds_follow(const std::vector<Piece>& pieces, size_t k) {
  if (k + 1 >= pieces.size()) return false;
  if (pieces[k + 1].field == Field::kSecond) return true;
  const std::string& between = pieces[k + 1].text;
  return pieces[k + 1].field == Field::kLiteral && k + 2 < pieces.size() && pieces[k + 2].field == Field::kSecond &&
         between.find_first_not_of(" \t") == std::string::npos;
}

// Short "m" runs are minutes beside a ":" (when the picture pairs a colon with an m), before
// seconds, or anywhere in a picture without days; otherwise months.
void find_minutes(std::vector<Piece>& pieces, std::string_view picture) {
  // The day test scans the whole picture, so a 'd' inside literal text also counts. Runs of three
  // or more m stay months.
  const bool colon_m = str::icontains(picture, ":m") || str::icontains(picture, "m:");
  const bool no_days = !str::icontains(picture, "d");
  for (size_t k = 0; k < pieces.size(); ++k) {
    if (pieces[k].field != Field::kMonth || pieces[k].text.size() > 2) continue;
    if ((colon_m && literal_next_to_colon(pieces, k)) || seconds_follow(pieces, k) || no_days)
      pieces[k].field = Field::kMinute;
  }
}

// Pads to at least two digits with the sign kept outside: -5 gives "-05" and 123 gives "123".
std::string two_digits(int64_t v) {
  std::string s = std::to_string(v < 0 ? -v : v);
  if (s.size() < 2) s.insert(0, 1, '0');
  return v < 0 ? "-" + s : s;
}

struct Moment {
  dates::Date date;
  dates::TimeOfDay time;
  int weekday;  // 0 = Sunday
};

// Runs longer than the longest form repeat it: "hhh" is "hh" then "h".
template <typename Print>
std::string repeat_forms(size_t run, size_t longest, Print print) {
  // For example, a year run of 6 with longest 4 prints the four-digit form and then the two-digit
  // form.
  std::string out;
  while (run > 0) {
    const size_t form = std::min(run, longest);
    out += print(form);
    run -= form;
  }
  return out;
}

std::string print_field(const Piece& p, const Moment& m, bool twelve_hour) {
  const FormulaHost& host = formula_host();
  const size_t run = p.text.size();
  switch (p.field) {
    case Field::kAmPm: return m.time.hour < 12 ? "AM" : "PM";
    case Field::kHour: {
      // The twelve-hour form maps 13 to 23 onto 1 to 11; hours 0 and 12 print unchanged.
      const int hour = twelve_hour && m.time.hour > 12 ? m.time.hour - 12 : m.time.hour;
      return repeat_forms(run, 2, [&](size_t f) { return f == 2 ? two_digits(hour) : std::to_string(hour); });
    }
    case Field::kMinute:
      return repeat_forms(run, 2, [&](size_t f) { return f == 2 ? two_digits(m.time.minute) : std::to_string(m.time.minute); });
    case Field::kSecond:
      return repeat_forms(run, 2, [&](size_t f) { return f == 2 ? two_digits(m.time.second) : std::to_string(m.time.second); });
    case Field::kYear:
      return repeat_forms(run, 4, [&](size_t f) {
        const int64_t y = m.date.year;
        // Forms 3 and 4 both give the full year, zero-padded to at least four digits: 987 prints
        // "0987".
        if (f >= 3) {
          std::string s = std::to_string(y);
          return s.size() < 4 ? std::string(4 - s.size(), '0') + s : s;
        }
        // The double modulo keeps the two-digit year within 0 to 99 for negative years; -1 gives
        // 99.
        const int64_t yy = ((y % 100) + 100) % 100;
        return f == 2 ? two_digits(yy) : std::to_string(yy);
      });
    case Field::kMonth:
      return repeat_forms(run, 4, [&](size_t f) {
        if (f >= 3) return host.month_name(m.date.month, f == 4);
        return f == 2 ? two_digits(m.date.month) : std::to_string(m.date.month);
      });
    case Field::kDay:
      return repeat_forms(run, 4, [&](size_t f) {
        if (f >= 3) return host.weekday_name(m.weekday, f == 4);
        return f == 2 ? two_digits(m.date.day) : std::to_string(m.date.day);
      });
    case Field::kLiteral: break;
  }
  return p.text;
}

// A serial below 1 carries only a time, so the date and weekday come from the host's local clock.
// Otherwise the serial's weekday is shifted down by one to the 0-based count.
Moment moment_of(double serial) {
  Moment m;
  m.time = dates::time_from_serial(serial);
  if (serial >= 1) {
    m.date = dates::date_from_serial(serial);
    m.weekday = dates::weekday_from_serial(serial) - 1;
    return m;
  }
  const auto now = formula_host().local_time();
  m.date = {now.year, now.month, now.day};
  m.weekday = now.weekday;
  return m;
}

// find_minutes needs the whole picture text as well as the pieces. Appending stops once past
// kFormulaTextMax, and the result is then cut to that length.
std::string date_picture(double value, std::string_view picture) {
  std::vector<Piece> pieces = split_picture(picture);
  find_minutes(pieces, picture);
  const Moment m = moment_of(value);
  const bool twelve_hour = str::icontains(picture, "AM/PM");
  std::string out;
  for (const Piece& p : pieces) {
    out += print_field(p, m, twelve_hour);
    if (out.size() > kFormulaTextMax) break;
  }
  return out.substr(0, kFormulaTextMax);
}

}  // namespace

// Traced example: "-1,234.5" is cleaned to "-1234.5", which adds "Minus" and then groups 1 and 234
// at the thousand and unit scales. The ten-decimal text yields "5", so the result is "Minus One
// Thousand Two Hundred Thirty Four point Five".
std::string NumberToWords(std::string_view text) {
  std::string clean;
  for (char c : text)
    if (c != '$' && c != ',') clean += c;
  double x = formula::parse_decimal(str::trim(clean));
  if (x > 2000000000.0 || x < -2000000000.0) return "(Out of Range)";
  // Returning early here means the scale loop never has to handle an empty result for zero.
  if (x == 0) return "Zero";
  std::string out;
  if (x < 0) {
    add_word(out, "Minus");
    x = -x;
  }
  const int64_t whole = int64_t(std::floor(x));
  static constexpr std::pair<int64_t, const char*> kScales[] = {
      {1000000000, "Billion"}, {1000000, "Million"}, {1000, "Thousand"}, {1, nullptr}};
  for (const auto& [scale, word] : kScales) {
    // Because of the range check, the billions group is at most 2.
    const int group = int(whole / scale % 1000);
    if (group == 0) continue;
    add_group(out, group);
    if (word) add_word(out, word);
  }
  // Fraction digits come from a ten-decimal rendering with trailing zeros dropped, so a whole
  // number gets no "point", and 0.5 yields just "point Five".
  std::string decimals = fixed(x, 10);
  const size_t point = decimals.find('.');
  decimals = point == std::string::npos ? std::string() : decimals.substr(point + 1);
  while (!decimals.empty() && decimals.back() == '0') decimals.pop_back();
  if (!decimals.empty()) {
    add_word(out, "point");
    for (char d : decimals) add_word(out, kUnits[d - '0']);
  }
  return out;
}

std::string FormatPicture(double value, std::string_view picture) {
  // A letter from the set anywhere in the picture, even inside literal text, selects the date and
  // time path.
  if (!picture.empty() && picture[0] == '@') return FormatNumber(value, 15);
  if (picture.find_first_of("YyMmDdHhSs") == std::string_view::npos) return number_picture(value, picture);
  return date_picture(value, picture);
}

// The server test must precede Vista and 7, because 6.0 and 6.1 map to the server name whenever
// workstation is false.
std::string OsName(int major, int minor, bool workstation) {
  if (major == 5 && minor == 1) return "Windows XP";
  if (major == 6 && (minor == 0 || minor == 1) && !workstation) return "Windows Server 2008";
  if (major == 6 && minor == 0) return "Windows Vista";
  if (major == 6 && minor == 1) return "Windows 7";
  if (major == 5 && minor == 2) return "Windows 2003";
  if (major == 5 && minor == 0) return "Windows 2000";
  if (major == 4 && minor == 90) return "Windows ME";
  if (major == 4 && minor == 10) return "Windows 98";
  if (major == 4 && minor == 0) return "Windows NT";
  return "Unknown";
}

}  // namespace vars
