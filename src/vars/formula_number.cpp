// Printing and reading numbers. OS-independent.
//
// Digits come from std::to_chars, which rounds the exact binary value correctly on every
// build, so the Windows and Linux programs print every number alike.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

#include "vars/formula_eval.h"

namespace vars {

namespace {

constexpr size_t kNumberTextMax = 30;
constexpr int kMaxSignificant = 64;  // wider requests print no more digits, only more blanks

int exponent_of(const char* text, const char* end) {
  const char* e = std::find(text, end, 'e');
  int exponent = 0;
  std::from_chars(e + 1 + (e[1] == '+'), end, exponent);
  return exponent;
}

// trunc(log10(a)) + 1 for a > 0, without the rounding of log10 near powers of ten.
int integer_digits(double a) {
  char text[64];
  const char* end = std::to_chars(text, text + sizeof text, a, std::chars_format::scientific).ptr;
  int exponent = exponent_of(text, end);
  if (text[0] == '1' && text[1] == 'e') {
    // The shortest form names a power of ten; the exact value may lie just below it.
    char wide[96];
    std::to_chars(wide, wide + sizeof wide, a, std::chars_format::scientific, 40);
    if (wide[0] == '9') --exponent;
  }
  // Below 1 the logarithm is a negative non-integer, which truncation moves toward zero.
  return a >= 1 ? exponent + 1 : exponent + 2;
}

std::string fixed_form(double x, int width, int decimals) {
  std::string text(400 + size_t(decimals), '\0');
  char* end = std::to_chars(text.data(), text.data() + text.size(), x, std::chars_format::fixed, decimals).ptr;
  text.resize(size_t(end - text.data()));
  if (decimals == 0) text += '.';
  if (text.size() < size_t(width)) text.insert(0, size_t(width) - text.size(), ' ');
  return text;
}

// One digit, ".", the decimals, "e", the exponent's sign and at least three exponent digits.
std::string exponent_form(double x, int decimals) {
  char text[128];
  char* end = std::to_chars(text, text + sizeof text, x, std::chars_format::scientific, decimals).ptr;
  char* e = std::find(text, end, 'e');
  std::string mantissa(text, e);
  if (mantissa.find('.') == std::string::npos) mantissa += '.';
  std::string digits(e + 2, end);
  if (digits.size() < 3) digits.insert(0, 3 - digits.size(), '0');
  return mantissa + 'e' + e[1] + digits;
}

void trim_decimals(std::string& text) {
  if (text.find('.') == std::string::npos) return;
  while (!text.empty() && text.back() == '0') text.pop_back();
  if (!text.empty() && text.back() == '.') text.pop_back();
  if (!text.empty() && text.front() == '.') text.insert(0, 1, '0');
}

std::string finish_exponent_form(const std::string& text) {
  const size_t e = text.find('e');
  std::string mantissa = text.substr(0, e);
  const std::string exponent = text.substr(e);
  // The cut falls on the mantissa so that the exponent stays whole.
  if (mantissa.size() + exponent.size() > kNumberTextMax) mantissa.resize(kNumberTextMax - exponent.size());
  trim_decimals(mantissa);
  return mantissa + exponent;
}

}  // namespace

std::string FormatNumber(double x, int digits) {
  if (x == 0) return "0";
  if (std::isnan(x)) return "nan";
  if (std::isinf(x)) return x < 0 ? "-inf" : "inf";
  const int d = integer_digits(std::fabs(x));
  const int s = std::clamp(digits, 2, kMaxSignificant);
  if (s < d) return finish_exponent_form(exponent_form(x, s - 1));
  std::string text = fixed_form(x, s + 1, std::min(s - d, 15));
  // A cut inside the integer part would change the magnitude: such numbers take the
  // exponent form instead.
  if (text.size() > kNumberTextMax && text.find('.') >= kNumberTextMax)
    return finish_exponent_form(exponent_form(x, s - 1));
  if (text.size() > kNumberTextMax) text.resize(kNumberTextMax);
  trim_decimals(text);
  // A value too small for the decimals would print as "-0".
  if (text == "-0") return "0";
  return text;
}

namespace formula {

Value number_value(double x) {
  Value v;
  v.number = x;
  return v;
}

Value text_value(std::string_view s) {
  Value v;
  v.text.assign(s.substr(0, kFormulaTextMax));
  v.is_text = true;
  return v;
}

std::string text_of(const Value& v) {
  if (v.has_text() || v.is_text) return v.text;
  return FormatNumber(v.number, 15);
}

int32_t to_int32(double x) {
  if (!(x > -2147483649.0 && x < 2147483648.0)) return INT32_MIN;
  return int32_t(x);
}

double parse_decimal(std::string_view s) {
  size_t n = 0;
  if (n < s.size() && s[n] == '-') ++n;
  const size_t digits_start = n;
  while (n < s.size() && s[n] >= '0' && s[n] <= '9') ++n;
  if (n < s.size() && s[n] == '.') {
    ++n;
    while (n < s.size() && s[n] >= '0' && s[n] <= '9') ++n;
  }
  if (n == digits_start || (n == digits_start + 1 && s[digits_start] == '.')) return 0;
  double value = 0;
  auto [ptr, error] = std::from_chars(s.data(), s.data() + n, value, std::chars_format::fixed);
  if (error == std::errc::result_out_of_range) {
    // Too large keeps its sign as infinity; too small is zero.
    const std::string_view number = s.substr(digits_start, n - digits_start);
    if (number.substr(0, number.find('.')).find_first_not_of('0') == std::string_view::npos) return 0;
    return s[0] == '-' ? -HUGE_VAL : HUGE_VAL;
  }
  (void)ptr;
  return value;
}

}  // namespace formula

}  // namespace vars
