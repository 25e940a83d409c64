// The formula functions: the table of names, argument counts and bodies. OS-independent; the
// desktop and the system are reached through the FormulaHost.
//
// A body receives its arguments in order (args[0] was written first). Texts it returns are
// cut at kFormulaTextMax; counts and positions read from numbers are their 32-bit integer
// parts, and every count that could run away (a repeat, a pad, a search for an empty text) is
// bounded by the text limit.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <iterator>

#include "base/str.h"
#include "platform/clock.h"
#include "platform/fs.h"
#include "vars/dateserial.h"
#include "vars/formula_eval.h"

namespace vars::formula {

namespace {

// Pi to 14 decimals, so PI printed with 15 significant digits reads 3.14159265358979.
constexpr double kPi = 3.14159265358979;

// ---- Helpers ------------------------------------------------------------------------------

Value number(double x) { return number_value(x); }
// Texts returned through here are cut at kFormulaTextMax by text_value.
Value text(std::string_view s) { return text_value(s); }
// The 32-bit integer part; NaN or out-of-range numbers arrive as INT32_MIN, which the bodies below
// clamp or special-case.
int32_t int_of(const Value& v) { return to_int32(v.number); }
// A value is true when it holds text, so the text "0" is true; only a zero number without text is
// false.
bool truth(const Value& v) { return v.has_text() || v.number != 0; }

// A window handle from a number: handles are 32-bit and may have been printed signed.
uintptr_t handle_of(double x) {
  // Both signed and unsigned prints of one handle give the same result: 4294967295 and -1 both
  // become 0xFFFFFFFF. Fractions are dropped, and NaN and anything outside both ranges give 0.
  if (x >= 0 && x < 4294967296.0) return uintptr_t(uint32_t(x));
  if (x < 0 && x >= -2147483648.0) return uintptr_t(uint32_t(int32_t(x)));
  return 0;
}

// The C runtime's generator, reseeded from the high-resolution counter on every use.
int random_15_bits() {
  // Only the low 32 bits of the counter seed the step, so two calls that read the same count
  // return the same number.
  const auto ticks = std::chrono::high_resolution_clock::now().time_since_epoch().count();
  // One linear congruential step from that seed; bits 16 to 30 of the state give a result from 0
  // to 32767.
  const uint32_t state = uint32_t(ticks) * 214013u + 2531011u;
  return int((state >> 16) & 0x7FFF);
}

bool is_hex_digit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
// Callers check is_hex_digit first; letters of either case map to 10 through 15.
int hex_value(char c) { return c <= '9' ? c - '0' : (str::lower(c) - 'a' + 10); }

// ---- Numbers ------------------------------------------------------------------------------

Value f_pi(Call&, Value*) { return number(kPi); }

Value f_now(Call& c, Value*) {
  // The host's local clock; the moment includes the time of day, unlike TODAY.
  const auto t = c.host.local_time();
  return number(dates::serial_from_moment(t.year, t.month, t.day, t.hour, t.minute, t.second));
}

Value f_today(Call& c, Value*) {
  const auto t = c.host.local_time();
  // The date alone, with no time of day.
  return number(dates::serial_from_date(t.year, t.month, t.day));
}

// 0 to 32767 divided by 32768 keeps RAND in [0, 1); its largest value is 0.999969482421875.
Value f_rand(Call&, Value*) { return number(random_15_bits() / 32768.0); }
Value f_gettickcount(Call&, Value*) { return number(platform::clock::tick_count()); }
Value f_topwindow(Call& c, Value*) { return number(double(c.host.foreground_window())); }

Value f_randbetween(Call&, Value* a) {
  // The 64-bit bounds let high - low + 1 be computed for any pair of 32-bit parts without
  // overflow.
  const int64_t low = int_of(a[0]), high = int_of(a[1]);
  const int64_t span = high - low + 1;
  // An empty or reversed range (high below low) returns low.
  if (span <= 0) return number(double(low));
  // The draw has only 15 bits, so results never exceed low + 32767. RANDBETWEEN(1, 6): the draw
  // mod 6 is 0 to 5, giving 1 to 6.
  return number(double(low + random_15_bits() % span));
}

Value f_abs(Call&, Value* a) { return number(std::fabs(a[0].number)); }
Value f_ceiling(Call&, Value* a) { return number(std::ceil(a[0].number)); }
Value f_floor(Call&, Value* a) { return number(std::floor(a[0].number)); }
// Floor below zero and truncation above it both round down, so INT(-2.5) is -3 and INT(2.5) is 2.
Value f_int(Call&, Value* a) { return number(a[0].number < 0 ? std::floor(a[0].number) : std::trunc(a[0].number)); }
// Negative arguments give 0 rather than NaN.
Value f_sqrt(Call&, Value* a) { return number(a[0].number < 0 ? 0 : std::sqrt(a[0].number)); }
Value f_sin(Call&, Value* a) { return number(std::sin(a[0].number)); }
Value f_cos(Call&, Value* a) { return number(std::cos(a[0].number)); }
Value f_tan(Call&, Value* a) { return number(std::tan(a[0].number)); }
Value f_atan(Call&, Value* a) { return number(std::atan(a[0].number)); }

// The digits after the point of the printed number, with the number's sign.
Value f_decimal(Call&, Value* a) {
  const double x = a[0].number;
  // Working from the printed digits avoids binary noise: 1.1 - 1 is 0.10000000000000009, but the
  // print "1.1" yields 0.1.
  const std::string printed = FormatNumber(x, 15);
  // In exponent notation there is no plain point to cut at, so the arithmetic fraction is used.
  if (printed.find('e') != std::string::npos) return number(x - std::trunc(x));
  const size_t point = printed.find('.');
  if (point == std::string::npos) return number(0);
  std::string digits = "0";
  // "0" plus the point and its digits: -3.5 prints as "-3.5", giving "0.5", which parses to 0.5
  // and is negated to -0.5.
  digits.append(printed, point, std::string::npos);
  const double fraction = parse_decimal(digits);
  return number(x < 0 ? -fraction : fraction);
}

Value f_quotient(Call&, Value* a) {
  // A zero divisor gives 0; the quotient truncates toward zero, so QUOTIENT(-7, 2) is -3.
  return number(a[1].number == 0 ? 0 : std::trunc(a[0].number / a[1].number));
}

// A zero divisor gives 0; fmod keeps the dividend's sign, so MOD(-7, 3) is -1.
Value f_mod(Call&, Value* a) { return number(a[1].number == 0 ? 0 : std::fmod(a[0].number, a[1].number)); }
// Equal arguments return the first one, in MAX and MIN alike.
Value f_max(Call&, Value* a) { return number(a[0].number >= a[1].number ? a[0].number : a[1].number); }
Value f_min(Call&, Value* a) { return number(a[0].number <= a[1].number ? a[0].number : a[1].number); }

// Only a strictly negative x flips the sign, so -0.0 gives a positive result.
double with_sign_of(double x, double magnitude) { return x < 0 ? -magnitude : magnitude; }

Value f_round(Call&, Value* a) {
  const double x = a[0].number;
  // The clamp keeps pow finite; INT32_MIN from NaN becomes -300.
  const int n = std::clamp(int_of(a[1]), -300, 300);
  const double m = std::fabs(x);
  if (n >= 0) {
    const double scale = std::pow(10.0, n);
    const double whole = std::floor(m);
    // Only the fraction is scaled, so a large whole part cannot overflow. The 0.000001 nudge lets
    // stored halves that sit just below .5 round up: for 2.675, 67.4999... + 0.5 + 0.000001 floors
    // to 68, giving 2.68.
    const double fraction = std::floor((m - whole) * scale + 0.5 + 0.000001) / scale;
    return number(with_sign_of(x, whole + fraction));
  }
  // To tens, hundreds ...: the nearest multiple, halves away from zero.
  const double scale = std::pow(10.0, -n);
  // ROUND(1250, -2): 12.5 + 0.5 + 0.000001 floors to 13, times 100 gives 1300; ROUND(-1250, -2)
  // gives -1300.
  return number(with_sign_of(x, std::floor(m / scale + 0.5 + 0.000001) * scale));
}

Value f_trunc(Call&, Value* a) {
  const double x = a[0].number;
  // The digit count is the absolute value, so TRUNC(x, -2) cuts like TRUNC(x, 2). INT32_MIN, whose
  // absolute value does not fit, is read as 0 digits.
  const int n = std::clamp(int_of(a[1]) == INT32_MIN ? 0 : std::abs(int_of(a[1])), 0, 300);
  const double scale = std::pow(10.0, n);
  // TRUNC(-3.789, 2): 378.9 floors to 378, divided by 100 that is 3.78, and the sign makes it
  // -3.78.
  const double scaled = std::fabs(x) * scale;
  // Beyond 2^53 every double is whole at this scale; the value needs no cut.
  if (!(scaled < 9007199254740992.0)) return number(x);
  return number(with_sign_of(x, std::floor(scaled) / scale));
}

int64_t gcd(int64_t a, int64_t b) {
  // The 64-bit type lets the magnitude of INT32_MIN be taken without overflow.
  a = a < 0 ? -a : a;
  b = b < 0 ? -b : b;
  // Euclid's algorithm on the magnitudes: gcd(12, -18) is 6, and gcd(0, 0) is 0.
  while (b != 0) {
    const int64_t t = a % b;
    a = b;
    b = t;
  }
  return a;
}

Value f_gcd(Call&, Value* a) { return number(double(gcd(int_of(a[0]), int_of(a[1])))); }

Value f_lcm(Call&, Value* a) {
  const int64_t x = int_of(a[0]), y = int_of(a[1]);
  const int64_t g = gcd(x, y);
  // g is 0 only when both parts are 0, so LCM(0, 0) is 0 with no division by zero.
  if (g == 0) return number(0);
  // Dividing before multiplying, in double, keeps the product from overflowing: LCM(4, 6) is 4 / 2
  // * 6 = 12, and LCM(0, 5) is 0.
  const double l = std::fabs(double(x / g) * double(y));
  return number(l);
}

// On the two's-complement part, -3 counts as odd; NaN reads as INT32_MIN, which is even, so it
// gives 0.
Value f_isodd(Call&, Value* a) { return number(int_of(a[0]) & 1); }

Value f_type(Call&, Value* a) {
  // 2 for text, 1 for a non-zero number, 0 for zero or an empty text.
  if (a[0].has_text()) return number(2);
  return number(a[0].number != 0 ? 1 : 0);
}

// ---- Texts --------------------------------------------------------------------------------

Value f_len(Call&, Value* a) { return number(double(text_of(a[0]).size())); }

Value f_char(Call&, Value* a) {
  // Only the low byte counts: CHAR(321) is "A", since 321 & 0xFF is 65. Byte 0 gives an empty
  // text.
  const char c = char(uint8_t(uint32_t(int_of(a[0])) & 0xFF));
  return text(c == 0 ? std::string() : std::string(1, c));
}

Value f_code(Call&, Value* a) {
  const std::string t = text_of(a[0]);
  // The first byte is read as signed, so bytes above 127 give negative codes (0xE9 gives -23). An
  // empty text gives 0.
  return number(t.empty() ? 0 : double(static_cast<signed char>(t[0])));
}

// The run of digits, "-" and "." that follows any other leading characters.
Value f_value(Call&, Value* a) {
  const std::string t = text_of(a[0]);
  // Skips to the first digit, "-" or ".": "Total: 42.5 kg" gives 42.5. A "-" with no digits after
  // it gives 0.
  size_t i = 0;
  while (i < t.size() && !((t[i] >= '0' && t[i] <= '9') || t[i] == '-' || t[i] == '.')) ++i;
  return number(parse_decimal(std::string_view(t).substr(i)));
}

Value f_left(Call&, Value* a) {
  const int32_t n = int_of(a[1]);
  // substr stops at the text's end, so a count beyond the length returns the whole text.
  return text(n <= 0 ? std::string() : text_of(a[0]).substr(0, size_t(n)));
}

Value f_right(Call&, Value* a) {
  const int32_t n = int_of(a[1]);
  const std::string t = text_of(a[0]);
  if (n <= 0) return text({});
  // A count at or beyond the length returns the whole text.
  return text(size_t(n) >= t.size() ? t : t.substr(t.size() - size_t(n)));
}

Value f_mid(Call&, Value* a) {
  const std::string t = text_of(a[0]);
  // Starts below 1 count as 1; the 64-bit start keeps start - 1 exact.
  const int64_t start = std::max<int64_t>(int_of(a[1]), 1);
  const int32_t length = int_of(a[2]);
  if (length <= 0 || start > int64_t(t.size())) return text({});
  // MID("abcdef", 2, 3) is "bcd"; a length past the end stops at the end.
  return text(t.substr(size_t(start - 1), size_t(length)));
}

Value f_find(Call&, Value* a) {
  // Case-sensitive and 1-based, with args[0] the needle and args[1] the text; an empty needle is
  // found at position 1.
  const size_t at = text_of(a[1]).find(text_of(a[0]));
  return number(at == std::string::npos ? 0 : double(at + 1));
}

Value f_search(Call&, Value* a) {
  // The same as FIND through the case-ignoring search that SUBSTITUTEI also uses.
  const size_t at = str::ifind(text_of(a[1]), text_of(a[0]));
  return number(at == std::string_view::npos ? 0 : double(at + 1));
}

// Whole copies only, stopping before the result would reach 4,096 bytes.
Value f_rept(Call&, Value* a) {
  const std::string piece = text_of(a[0]);
  const int32_t times = int_of(a[1]);
  std::string out;
  for (int32_t k = 0; k < times && !piece.empty(); ++k) {
    // A copy that would take the result past 4,095 bytes is not added: REPT("ab", 3000) stops
    // after 2,047 copies, at 4,094 bytes.
    if (out.size() + piece.size() > kFormulaTextMax) break;
    out += piece;
  }
  return text(out);
}

Value f_countif(Call&, Value* a) {
  const std::string hay = text_of(a[0]), needle = text_of(a[1]);
  // An empty needle gives 0 rather than counting without end.
  if (needle.empty()) return number(0);
  size_t count = 0;
  // Each search resumes after the last match, so matches do not overlap: COUNTIF("aaaa", "aa") is
  // 2.
  for (size_t at = hay.find(needle); at != std::string::npos; at = hay.find(needle, at + needle.size())) ++count;
  return number(double(count));
}

// True when any byte occurs twice, which tells LTRIM whether to treat the cut text as a set.
bool has_repeated_char(std::string_view s) {
  bool seen[256] = {};
  for (unsigned char c : s) {
    if (seen[c]) return true;
    seen[c] = true;
  }
  return false;
}

Value f_ltrim(Call&, Value* a) {
  const std::string owner = text_of(a[0]);
  std::string_view t = owner;
  const std::string cut = text_of(a[1]);
  if (cut.empty()) return text(t);
  while (t.substr(0, cut.size()) == cut) t.remove_prefix(cut.size());
  // Then, only when the cut text has no repeated byte, any leading byte in it is dropped:
  // LTRIM("yxab", "xy") gives "ab". With "aa" only whole copies go, so "aaab" gives "ab".
  if (!has_repeated_char(cut))
    while (!t.empty() && cut.find(t.front()) != std::string::npos) t.remove_prefix(1);
  return text(t);
}

Value f_rtrim(Call&, Value* a) {
  const std::string owner = text_of(a[0]);
  std::string_view t = owner;
  const std::string cut = text_of(a[1]);
  if (cut.empty()) return text(t);
  while (t.size() >= cut.size() && t.substr(t.size() - cut.size()) == cut) t.remove_suffix(cut.size());
  return text(t);
}

// Every occurrence replaced; a result of 4,097 bytes or more is an error.
Value substitute(Call& c, Value* a, bool ignore_case) {
  const std::string t = text_of(a[0]), from = text_of(a[1]), to = text_of(a[2]);
  // An empty search text returns the text unchanged instead of matching everywhere.
  if (from.empty()) return text(t);
  std::string out;
  size_t pos = 0;
  for (;;) {
    const size_t hit = ignore_case ? str::ifind(t, from, pos) : t.find(from, pos);
    out.append(t, pos, hit == std::string::npos ? std::string::npos : hit - pos);
    if (hit == std::string::npos) break;
    out += to;
    // The search resumes after the replaced text, so an inserted copy is never searched again:
    // SUBSTITUTE("aa", "a", "aa") is "aaaa".
    pos = hit + from.size();
    // Growth stops early once the result passes 4,096 bytes, rather than building the whole text.
    if (out.size() > kFormulaTextMax + 1) break;
  }
  if (out.size() > kFormulaTextMax + 1) {
    // Setting error aborts the evaluation with this text; the empty Value returned is not the
    // result.
    c.error = "Expression too big";
    return {};
  }
  return text(out);
}

Value f_substitute(Call& c, Value* a) { return substitute(c, a, false); }
Value f_substitutei(Call& c, Value* a) { return substitute(c, a, true); }

Value f_replace(Call&, Value* a) {
  std::string t = text_of(a[0]);
  // The 1-based start is clamped into the text, so a start past the end appends. REPLACE("abcdef",
  // 3, 2, "XY") is "abXYef".
  const size_t start = size_t(std::clamp<int64_t>(int64_t(int_of(a[1])) - 1, 0, int64_t(t.size())));
  // The count is clamped to the bytes left after start; start never exceeds the size, so the
  // subtraction cannot wrap.
  const size_t count = size_t(std::clamp<int64_t>(int_of(a[2]), 0, int64_t(t.size() - start)));
  t.replace(start, count, text_of(a[3]));
  return text(t);
}

Value f_strrev(Call&, Value* a) {
  std::string t = text_of(a[0]);
  // The reversal is byte by byte.
  return text(std::string(t.rbegin(), t.rend()));
}

Value f_trim(Call&, Value* a) { return text(str::trim_blanks(text_of(a[0]))); }
Value f_trimwhite(Call&, Value* a) { return text(str::trim(text_of(a[0]))); }

// Upper and lower case print a number only when it is not zero.
std::string case_subject(const Value& v) {
  // Unlike text_of, a marked empty text stays empty, and the number 0 gives an empty text, so
  // UPPER(0) is "".
  if (v.has_text() || v.is_text) return v.text;
  return v.number != 0 ? FormatNumber(v.number, 15) : std::string();
}

Value f_upper(Call&, Value* a) {
  std::string t = case_subject(a[0]);
  for (char& ch : t) ch = str::upper(ch);
  return text(t);
}

Value f_lower(Call&, Value* a) {
  std::string t = case_subject(a[0]);
  for (char& ch : t) ch = str::lower(ch);
  return text(t);
}

// ASCII letters only; other bytes end a word for PROPER.
bool is_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

Value f_proper(Call&, Value* a) {
  std::string t = text_of(a[0]);
  bool after_letter = false;
  for (char& ch : t) {
    const bool letter = is_letter(ch);
    // A letter after a letter is lowered and any other letter raised: "o'neil 2nd" becomes "O'Neil
    // 2Nd".
    if (letter) ch = after_letter ? str::lower(ch) : str::upper(ch);
    after_letter = letter;
  }
  return text(t);
}

Value f_pad(Call&, Value* a) {
  const std::string piece = text_of(a[1]);
  // The length is clamped to 0 through 4,095, so PAD cannot run past the text limit.
  const size_t length = size_t(std::clamp<int64_t>(int_of(a[2]), 0, int64_t(kFormulaTextMax)));
  std::string out = text_of(a[0]);
  while (out.size() < length && !piece.empty()) out += piece;
  // A text already longer than the length is cut as well: PAD("abcdef", "-", 3) is "abc".
  if (out.size() > length) out.resize(length);
  return text(out);
}

Value f_choose(Call&, Value* a) {
  // Items below 1 count as item 1.
  const int64_t item = std::max<int64_t>(int_of(a[0]), 1);
  const std::string t = text_of(a[1]), sep = text_of(a[2]);
  // With no separator, the whole text is item 1 and every other item is empty.
  if (sep.empty()) return text(item == 1 ? t : std::string());
  size_t begin = 0;
  for (int64_t k = 1; k < item; ++k) {
    const size_t at = t.find(sep, begin);
    if (at == std::string::npos) return text({});
    begin = at + sep.size();
  }
  const size_t end = t.find(sep, begin);
  // CHOOSE(2, "a;b;c", ";") is "b"; the last item runs to the end of the text, and an item past
  // the last gives an empty text.
  return text(t.substr(begin, end == std::string::npos ? std::string::npos : end - begin));
}

Value f_chop(Call&, Value* a) {
  const std::string t = text_of(a[0]), sep = text_of(a[1]);
  if (sep.empty()) return text(t);
  // Everything before the first separator; with no separator present, the whole text.
  return text(t.substr(0, t.find(sep)));
}

Value f_filenameclean(Call&, Value* a) {
  std::string t = text_of(a[0]);
  // A text that starts with two backslashes keeps its slashes.
  const bool unc = t.size() >= 2 && t[0] == '\\' && t[1] == '\\';
  for (size_t i = 0; i < t.size(); ++i) {
    const char ch = t[i];
    if ((ch == '\\' || ch == '/') && !unc) t[i] = ' ';
    // A ":" is kept only as the second byte, as after a drive letter: "C:\a/b" becomes "C: a b".
    if (ch == ':' && i != 1) t[i] = ' ';
    if (ch == '>' || ch == '<' || ch == '*' || ch == '|' || ch == '\r' || ch == '\n' || ch == '\t') t[i] = ' ';
  }
  // Blank runs of two to four are replaced by one blank, longest runs first.
  str::replace_all(t, "    ", " ");
  str::replace_all(t, "   ", " ");
  str::replace_all(t, "  ", " ");
  return text(t);
}

Value f_dec2hex(Call&, Value* a) {
  char buf[16];
  // The 32-bit part is printed as unsigned hex, so -1 gives "FFFFFFFF" and 255 gives "FF".
  std::snprintf(buf, sizeof buf, "%X", unsigned(uint32_t(int_of(a[0]))));
  return text(buf);
}

Value f_hex2dec(Call&, Value* a) {
  const std::string owner = text_of(a[0]);
  std::string_view t = owner;
  // An "0x" or "0X" prefix, or one leading backslash, is skipped.
  if (t.substr(0, 2) == "0x" || t.substr(0, 2) == "0X") t.remove_prefix(2);
  else if (t.substr(0, 1) == "\\") t.remove_prefix(1);
  double value = 0;
  // At most 30 hex digits are read, stopping at the first non-hex byte: "0xFF" gives 255 and "1G"
  // gives 1. Accumulating in double avoids wrapping.
  for (size_t i = 0; i < t.size() && i < 30 && is_hex_digit(t[i]); ++i) value = value * 16 + hex_value(t[i]);
  return number(value);
}

Value f_num2words(Call&, Value* a) { return text(NumberToWords(text_of(a[0]))); }

// A text of digits, "," "." and blanks counts as a number (the "," are thousands marks).
double picture_subject(const Value& v) {
  // Only a text made of digits, ",", "." and blanks is parsed: "1,234.5" gives 1234.5. Any other
  // byte falls back to the value's number field.
  if (!v.has_text()) return v.number;
  std::string digits;
  for (char c : v.text) {
    if (c == ',') continue;
    if (!((c >= '0' && c <= '9') || c == '.' || c == ' ' || c == '\t')) return v.number;
    digits += c;
  }
  return parse_decimal(str::trim(digits));
}

Value f_text(Call&, Value* a) { return text(FormatPicture(picture_subject(a[0]), text_of(a[1]))); }

Value f_if(Call& c, Value* a) {
  // The argument not chosen is still computed, but only the chosen one is returned.
  Value& chosen = truth(a[0]) ? a[1] : a[2];
  // A side effect runs once the last IF has chosen it.
  if (chosen.deferred != Deferred::kNone && !c.if_pending) return perform(c.host, chosen);
  return std::move(chosen);
}

// ---- Dates --------------------------------------------------------------------------------

Value f_date(Call&, Value* a) {
  int64_t year = int_of(a[0]);
  // Two-digit years land in the 1900s: DATE(99, 1, 1) is in 1999. The 64-bit year keeps INT32_MIN
  // + 1900 exact.
  if (year < 1900) year += 1900;
  return number(dates::serial_from_date(year, int_of(a[1]), int_of(a[2])));
}

Value f_time(Call&, Value* a) {
  return number(dates::serial_from_time(int_of(a[0]), int_of(a[1]), int_of(a[2])));
}

// These parts are read through the dates helpers from the serial's number field; text arguments
// are not parsed.
Value f_year(Call&, Value* a) { return number(double(dates::date_from_serial(a[0].number).year)); }
Value f_month(Call&, Value* a) { return number(dates::date_from_serial(a[0].number).month); }
Value f_day(Call&, Value* a) { return number(dates::date_from_serial(a[0].number).day); }
Value f_hour(Call&, Value* a) { return number(dates::time_from_serial(a[0].number).hour); }
Value f_minute(Call&, Value* a) { return number(dates::time_from_serial(a[0].number).minute); }
Value f_second(Call&, Value* a) { return number(dates::time_from_serial(a[0].number).second); }
Value f_weekday(Call&, Value* a) { return number(dates::weekday_from_serial(a[0].number)); }
Value f_dayofyear(Call&, Value* a) { return number(dates::day_of_year(dates::date_from_serial(a[0].number))); }

Value f_daysinyear(Call&, Value* a) {
  // 366 in leap years, otherwise 365.
  return number(dates::is_leap_year(dates::date_from_serial(a[0].number).year) ? 366 : 365);
}

Value f_monthlen(Call&, Value* a) {
  const dates::Date d = dates::date_from_serial(a[0].number);
  return number(dates::days_in_month(d.year, d.month));
}

// Up to three numbers separated by blanks, ".", "/" or "-"; the separators found.
struct Fields {
  // Values of up to three fields, the digit count of each, how many were found, and the first
  // separator seen after the first field.
  int64_t value[3] = {};
  size_t digits[3] = {};
  int count = 0;
  char separator = 0;
};

Fields split_fields(std::string_view t, std::string_view separators) {
  Fields f;
  size_t i = 0;
  while (f.count < 3) {
    while (i < t.size() && !(t[i] >= '0' && t[i] <= '9')) {
      // Any non-digit is skipped, but only a listed separator met after the first field is
      // recorded as the separator.
      if (separators.find(t[i]) != std::string_view::npos && f.separator == 0 && f.count > 0) f.separator = t[i];
      ++i;
    }
    if (i >= t.size()) break;
    int64_t v = 0;
    size_t n = 0;
    for (; i < t.size() && t[i] >= '0' && t[i] <= '9'; ++i, ++n)
      if (v < 100000000) v = v * 10 + (t[i] - '0');
    f.value[f.count] = v;
    f.digits[f.count] = n;
    ++f.count;
  }
  return f;
}

// Year-month-day when the first field has three or more digits; day.month.year with "."; else
// month/day/year. Years below 1900 have 1900 added, as in DATE.
Value f_datevalue(Call&, Value* a) {
  const Fields f = split_fields(text_of(a[0]), " ./-");
  // Fewer than three fields give 0.
  if (f.count < 3) return number(0);
  int64_t year = f.value[2], month = f.value[0], day = f.value[1];
  // "2024-03-15" has four digits in its first field, so it is read as year-month-day.
  if (f.digits[0] >= 3) {
    year = f.value[0];
    month = f.value[1];
    day = f.value[2];
  } else if (f.separator == '.') {
    month = f.value[1];
    day = f.value[0];
  }
  // "3/15/24" is month 3, day 15, year 1924.
  if (year < 1900) year += 1900;
  return number(dates::serial_from_date(year, month, day));
}

Value f_timevalue(Call&, Value* a) {
  const std::string t = text_of(a[0]);
  // Fields are split at ":"; other bytes are skipped, and missing fields stay 0.
  const Fields f = split_fields(t, ":");
  int64_t hour = f.value[0];
  const bool pm = str::contains(t, "PM") || str::contains(t, "pm") || str::contains(t, "Pm");
  const bool am = str::contains(t, "AM") || str::contains(t, "am") || str::contains(t, "Am");
  // The marker is searched anywhere in the text: "2:30 PM" gives 14:30:00 and "12:05 AM" gives
  // 0:05:00.
  if (pm && hour < 12) hour += 12;
  if (am && hour == 12) hour = 0;
  return number(dates::serial_from_time(double(hour), double(f.value[1]), double(f.value[2])));
}

// ---- The machine --------------------------------------------------------------------------

Value f_getpixel(Call& c, Value* a) {
  const uint32_t colour = c.host.pixel(int_of(a[0]), int_of(a[1]));
  char buf[8];
  // Red sits in the low byte, so the colour prints as "#RRGGBB"; an unreadable pixel (0xFFFFFFFF)
  // gives "#FFFFFF". The buffer holds "#", six digits and the terminator.
  std::snprintf(buf, sizeof buf, "#%02X%02X%02X", unsigned(colour & 0xFF), unsigned((colour >> 8) & 0xFF),
                unsigned((colour >> 16) & 0xFF));
  return text(buf);
}

Value f_info(Call& c, Value* a) {
  const std::string key = text_of(a[0]);
  // Keys are matched by containment and tested in order, so the first key contained wins.
  auto has = [&](std::string_view word) { return str::icontains(key, word); };
  auto facts = [&] { return c.host.system_facts(); };
  if (has("bpp")) return number(facts().bits_per_pixel);
  // Bits per pixel are capped at 24: 32 bpp reports 16777216 colours.
  if (has("maxcolor")) return number(std::pow(2.0, std::clamp(facts().bits_per_pixel, 0, 24)));
  if (has("directory")) return text(c.host.current_directory());
  if (has("monitor")) return number(facts().monitors);
  if (has("osname")) {
    const SystemFacts f = facts();
    return text(OsName(f.os_major, f.os_minor, f.workstation));
  }
  // "osversionex" is tested before "osversion" because any key containing the first also contains
  // the second.
  if (has("osversionex")) {
    const SystemFacts f = facts();
    return text(std::to_string(f.os_major) + "." + std::to_string(f.os_minor) + "." + std::to_string(f.os_build));
  }
  if (has("osversion")) {
    const SystemFacts f = facts();
    return text(std::to_string(f.os_major) + "." + std::to_string(f.os_minor));
  }
  if (has("memavail") || has("memfree")) return number(double(facts().memory_available));
  if (has("totmem") || has("memtot")) return number(double(facts().memory_total));
  if (has("memused")) {
    const SystemFacts f = facts();
    return number(double(f.memory_total) - double(f.memory_available));
  }
  if (has("screenx")) return number(facts().screen_width);
  if (has("screeny")) return number(facts().screen_height);
  // An unknown key gives an empty text.
  return text({});
}

Value f_iskeypressed(Call& c, Value* a) { return number(c.host.key_pressed(int_of(a[0])) ? 1 : 0); }
// The number goes through handle_of, so signed and unsigned prints name the same window.
Value f_iswindow(Call& c, Value* a) { return number(c.host.is_window(handle_of(a[0].number)) ? 1 : 0); }
Value f_findwindow(Call& c, Value* a) { return number(double(c.host.find_window(text_of(a[0])))); }

Value f_fileexist(Call&, Value* a) {
  const std::string path = text_of(a[0]);
  // Only an existing path that is not a directory counts.
  return number(platform::fs::exists(path) && !platform::fs::is_directory(path) ? 1 : 0);
}

Value f_folderexist(Call&, Value* a) { return number(platform::fs::is_directory(text_of(a[0])) ? 1 : 0); }
Value f_filesize(Call&, Value* a) { return number(double(platform::fs::file_size(text_of(a[0])))); }

// Side effects wait while an IF is still to be applied; the IF that chooses them performs them.
Value side_effect(Call& c, Deferred kind, std::string argument) {
  // A deferred value holds no number or text, only its kind and argument, until an IF performs it.
  Value v;
  v.deferred = kind;
  v.argument = std::move(argument);
  // While an IF is pending the value waits; otherwise the effect happens now.
  if (c.if_pending) return v;
  return perform(c.host, v);
}

// The handle is printed as unsigned decimal so perform can parse it back: -1 becomes "4294967295",
// which handle_of turns into 0xFFFFFFFF.
std::string handle_text(const Value& v) { return std::to_string(uint64_t(handle_of(v.number))); }

Value f_msgbox(Call& c, Value* a) {
  // A deferred box keeps only its text, so perform shows it with style 0.
  if (c.if_pending) return side_effect(c, Deferred::kMessageBox, text_of(a[0]));
  // The result is the button the host reports.
  return number(c.host.message_box(text_of(a[0]), uint32_t(int_of(a[1]))));
}

Value f_run(Call& c, Value* a) { return side_effect(c, Deferred::kRun, text_of(a[0])); }
Value f_setfocus(Call& c, Value* a) { return side_effect(c, Deferred::kSetFocus, handle_text(a[0])); }
Value f_closewindow(Call& c, Value* a) { return side_effect(c, Deferred::kCloseWindow, handle_text(a[0])); }

// ---- The table ----------------------------------------------------------------------------

constexpr Function kFunctions[] = {
    {"PI", 0, f_pi},
    {"NOW", 0, f_now},
    {"TODAY", 0, f_today},
    {"RAND", 0, f_rand},
    {"GETTICKCOUNT", 0, f_gettickcount},
    {"TOPWINDOW", 0, f_topwindow},
    {"RANDBETWEEN", 2, f_randbetween},
    {"ABS", 1, f_abs},
    {"CEILING", 1, f_ceiling},
    {"CEIL", 1, f_ceiling},
    {"FLOOR", 1, f_floor},
    {"INT", 1, f_int},
    {"SQRT", 1, f_sqrt},
    {"SQR", 1, f_sqrt},
    {"SIN", 1, f_sin},
    {"COS", 1, f_cos},
    {"TAN", 1, f_tan},
    {"ATAN", 1, f_atan},
    {"DECIMAL", 1, f_decimal},
    {"LEN", 1, f_len},
    {"CHAR", 1, f_char},
    {"CHR", 1, f_char},
    {"CODE", 1, f_code},
    {"ASC", 1, f_code},
    {"VALUE", 1, f_value},
    {"QUOTIENT", 2, f_quotient},
    {"ROUND", 2, f_round},
    {"TRUNC", 2, f_trunc},
    {"MAX", 2, f_max},
    {"MIN", 2, f_min},
    {"MOD", 2, f_mod},
    {"GCD", 2, f_gcd},
    {"LCM", 2, f_lcm},
    {"TEXT", 2, f_text},
    {"LEFT", 2, f_left},
    {"RIGHT", 2, f_right},
    {"FIND", 2, f_find},
    {"SEARCH", 2, f_search},
    {"REPT", 2, f_rept},
    {"COUNTIF", 2, f_countif},
    {"LTRIM", 2, f_ltrim},
    {"RTRIM", 2, f_rtrim},
    {"GETPIXEL", 2, f_getpixel},
    {"MID", 3, f_mid},
    {"SUBSTITUTEI", 3, f_substitutei},
    {"SUBSTITUTE", 3, f_substitute},
    {"IF", 3, f_if},
    {"DATE", 3, f_date},
    {"TIME", 3, f_time},
    {"REPLACE", 4, f_replace},
    {"YEAR", 1, f_year},
    {"MONTH", 1, f_month},
    {"DAY", 1, f_day},
    {"HOUR", 1, f_hour},
    {"MINUTE", 1, f_minute},
    {"SECOND", 1, f_second},
    {"WEEKDAY", 1, f_weekday},
    {"DAYOFYEAR", 1, f_dayofyear},
    {"DAYSINYEAR", 1, f_daysinyear},
    {"MONTHLEN", 1, f_monthlen},
    {"DAYSINMONTH", 1, f_monthlen},
    {"DATEVALUE", 1, f_datevalue},
    {"TIMEVALUE", 1, f_timevalue},
    {"TYPE", 1, f_type},
    {"INFO", 1, f_info},
    {"DEC2HEX", 1, f_dec2hex},
    {"HEX2DEC", 1, f_hex2dec},
    {"NUM2WORDS", 1, f_num2words},
    {"STRREV", 1, f_strrev},
    {"TRIMWHITE", 1, f_trimwhite},
    {"FILENAMECLEAN", 1, f_filenameclean},
    {"ISKEYPRESSED", 1, f_iskeypressed},
    {"ISWINDOW", 1, f_iswindow},
    {"SETFOCUS", 1, f_setfocus},
    {"CLOSEWINDOW", 1, f_closewindow},
    {"MSGBOX", 2, f_msgbox},
    {"TRIM", 1, f_trim},
    {"UPPER", 1, f_upper},
    {"LOWER", 1, f_lower},
    {"PROPER", 1, f_proper},
    {"PAD", 3, f_pad},
    {"CHOOSE", 3, f_choose},
    {"CHOP", 2, f_chop},
    {"FINDWINDOW", 1, f_findwindow},
    {"ISODD", 1, f_isodd},
    {"FILEEXIST", 1, f_fileexist},
    {"FOLDEREXIST", 1, f_folderexist},
    {"FILESIZE", 1, f_filesize},
    {"RUN", 1, f_run},
};

constexpr int find_if_index() {
  // Searched at compile time; -1 when the table has no IF.
  for (size_t i = 0; i < std::size(kFunctions); ++i)
    if (std::string_view(kFunctions[i].name) == "IF") return int(i);
  return -1;
}

}  // namespace

const Function* functions() { return kFunctions; }
size_t function_count() { return std::size(kFunctions); }
int if_function_index() {
  static constexpr int kIfIndex = find_if_index();
  return kIfIndex;
}

Value perform(const FormulaHost& host, const Value& deferred) {
  // The argument is parsed as a window handle for every kind; only the focus and close cases use
  // it.
  const uintptr_t window = handle_of(parse_decimal(deferred.argument));
  switch (deferred.deferred) {
    case Deferred::kMessageBox: return number(host.message_box(deferred.argument, 0));
    // The command is wrapped in double quotes, as the host's run expects.
    case Deferred::kRun: return number(host.run("\"" + deferred.argument + "\"") ? 1 : 0);
    case Deferred::kSetFocus: return number(host.bring_to_front(window) ? 1 : 0);
    case Deferred::kCloseWindow: return number(host.close_window(window) ? 1 : 0);
    case Deferred::kNone: break;
  }
  // A value with no deferred effect comes back unchanged.
  return deferred;
}

}  // namespace vars::formula
