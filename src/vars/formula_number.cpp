// Printing and reading numbers. OS-independent.
//
// Digits come from std::to_chars, which rounds the exact binary value correctly on every
// build, so the Windows and Linux programs print every number alike.
#include <algorithm>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstring>
#include <iterator>

#include "vars/formula_eval.h"

namespace vars {

namespace {

using formula::kNumberTextMax;

constexpr int kMaxSignificant = 64;  // wider requests print no more digits, only more blanks

// The doubles nearest to 1e-22 ... 1e22 (exact from 1 up). A double above the nearest double to
// a power of ten is at least that power, one below it is below: only equality is undecided.
constexpr int kTensLow = -22;
constexpr double kTens[] = {
    1e-22, 1e-21, 1e-20, 1e-19, 1e-18, 1e-17, 1e-16, 1e-15, 1e-14, 1e-13, 1e-12, 1e-11, 1e-10, 1e-9, 1e-8,
    1e-7,  1e-6,  1e-5,  1e-4,  1e-3,  1e-2,  1e-1,  1e0,   1e1,   1e2,   1e3,   1e4,   1e5,   1e6,   1e7,
    1e8,   1e9,   1e10,  1e11,  1e12,  1e13,  1e14,  1e15,  1e16,  1e17,  1e18,  1e19,  1e20,  1e21,  1e22,
};
constexpr int kTensCount = int(std::size(kTens));

// Searches written out: these short texts are not worth a C runtime call.
size_t find_char(const char* text, size_t size, char c) {
  for (size_t i = 0; i < size; ++i)
    if (text[i] == c) return i;
  return std::string_view::npos;
}

// A text built in place: wide enough for every intermediate form (at most 65 characters of
// width, or a sign, 65 digits, a point and 15 decimals; or 64 mantissa digits and an exponent).
class Buffer {
 public:
  char* data() { return text_; }
  size_t size() const { return size_; }
  std::string_view view() const { return {text_, size_}; }
  void resize(size_t n) { size_ = n; }
  void push_back(char c) { text_[size_++] = c; }
  void append(const char* s, size_t n) {
    std::memcpy(text_ + size_, s, n);
    size_ += n;
  }
  void insert_front(size_t n, char c) {
    std::memmove(text_ + n, text_, size_);
    std::memset(text_, c, n);
    size_ += n;
  }
  bool has(char c) const { return find(c) != std::string_view::npos; }
  size_t find(char c) const { return find_char(text_, size_, c); }

 private:
  char text_[160];
  size_t size_ = 0;
};

int exponent_of(const char* text, const char* end) {
  const char* e = std::find(text, end, 'e');
  int exponent = 0;
  std::from_chars(e + 1 + (e[1] == '+'), end, exponent);
  return exponent;
}

// The decimal exponent through the digits of the exact value.
int decimal_exponent_exactly(double a) {
  char text[64];
  const char* end = std::to_chars(text, text + sizeof text, a, std::chars_format::scientific).ptr;
  int exponent = exponent_of(text, end);
  if (text[0] == '1' && text[1] == 'e') {
    // The shortest form names a power of ten; the exact value may lie just below it.
    char wide[96];
    std::to_chars(wide, wide + sizeof wide, a, std::chars_format::scientific, 40);
    if (wide[0] == '9') --exponent;
  }
  return exponent;
}

// floor(log10(a)) for a > 0, exactly: through the table where it decides, else the digits.
int decimal_exponent(double a) {
  if (!(a > kTens[0] && a < kTens[kTensCount - 1])) return decimal_exponent_exactly(a);
  int low = 0, high = kTensCount - 1;  // kTens[low] < a < kTens[high]
  while (high - low > 1) {
    const int mid = (low + high) / 2;
    if (a == kTens[mid]) return decimal_exponent_exactly(a);
    if (a > kTens[mid]) {
      low = mid;
    } else {
      high = mid;
    }
  }
  return low + kTensLow;
}

// trunc(log10(a)) + 1 for a > 0, without the rounding of log10 near powers of ten.
int integer_digits(double a) {
  const int exponent = decimal_exponent(a);
  // Below 1 the logarithm is a negative non-integer, which truncation moves toward zero.
  return a >= 1 ? exponent + 1 : exponent + 2;
}

void fixed_form(Buffer& text, double x, int width, int decimals) {
  char* end = std::to_chars(text.data(), text.data() + 120, x, std::chars_format::fixed, decimals).ptr;
  text.resize(size_t(end - text.data()));
  if (decimals == 0) text.push_back('.');
  if (text.size() < size_t(width)) text.insert_front(size_t(width) - text.size(), ' ');
}

// One digit, ".", the decimals, "e", the exponent's sign and at least three exponent digits.
void exponent_form(Buffer& out, double x, int decimals) {
  char text[128];
  char* end = std::to_chars(text, text + sizeof text, x, std::chars_format::scientific, decimals).ptr;
  char* e = std::find(text, end, 'e');
  out.resize(0);
  out.append(text, size_t(e - text));
  if (!out.has('.')) out.push_back('.');
  out.push_back('e');
  out.push_back(e[1]);
  const size_t digits = size_t(end - (e + 2));
  for (size_t n = digits; n < 3; ++n) out.push_back('0');
  out.append(e + 2, digits);
}

// Drops trailing zeros of the decimals and a trailing "."; the text is its first size bytes.
size_t trim_decimals(char* text, size_t size) {
  if (find_char(text, size, '.') == std::string_view::npos) return size;
  while (size > 0 && text[size - 1] == '0') --size;
  if (size > 0 && text[size - 1] == '.') --size;
  return size;
}

void finish_exponent_form(Buffer& text, formula::NumberText& out) {
  const size_t e = text.find('e');
  const size_t exponent = text.size() - e;
  // The cut falls on the mantissa so that the exponent stays whole.
  size_t mantissa = e;
  if (mantissa + exponent > kNumberTextMax) mantissa = kNumberTextMax - exponent;
  mantissa = trim_decimals(text.data(), mantissa);
  out.assign(text.data(), mantissa);
  out.append(text.data() + e, exponent);
}

void print_exponent_form(double x, int significant, formula::NumberText& out) {
  Buffer text;
  exponent_form(text, x, significant - 1);
  finish_exponent_form(text, out);
}

}  // namespace

namespace formula {

std::string_view format_number(double x, int digits, NumberText& out) {
  if (x == 0) return out.assign("0", 1);
  if (std::isnan(x)) return out.assign("nan", 3);
  if (std::isinf(x)) return x < 0 ? out.assign("-inf", 4) : out.assign("inf", 3);
  const int d = integer_digits(std::fabs(x));
  const int s = std::clamp(digits, 2, kMaxSignificant);
  // A whole number that the fixed form prints with all its digits, no blanks in front and
  // within the length limit reads as its integer text (the decimals are zeros, trimmed).
  if (s >= d && s - d <= 15 && std::fabs(x) < 9007199254740992.0 && x == std::trunc(x) &&
      size_t(s) + 1 + (x < 0) <= kNumberTextMax) {
    char digits_text[24];
    char* end = std::to_chars(digits_text, digits_text + sizeof digits_text, int64_t(x)).ptr;
    return out.assign(digits_text, size_t(end - digits_text));
  }
  if (s < d) {
    print_exponent_form(x, s, out);
    return out.view();
  }
  Buffer text;
  fixed_form(text, x, s + 1, std::min(s - d, 15));
  // A cut inside the integer part would change the magnitude: such numbers take the
  // exponent form instead.
  if (text.size() > kNumberTextMax && text.find('.') >= kNumberTextMax) {
    print_exponent_form(x, s, out);
    return out.view();
  }
  const size_t size = trim_decimals(text.data(), std::min(text.size(), kNumberTextMax));
  // A value too small for the decimals would print as "-0".
  if (std::string_view(text.data(), size) == "-0") return out.assign("0", 1);
  return out.assign(text.data(), size);
}

}  // namespace formula

std::string FormatNumber(double x, int digits) {
  formula::NumberText text;
  return std::string(formula::format_number(x, digits, text));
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

namespace {

// Digits with at most one point whose digits make an integer of at most 2^53 and whose
// decimals are at most 22: the integer and the power of ten are exact doubles, so one
// correctly rounded division gives the nearest double, as reading the digits does.
bool quick_decimal(std::string_view s, double& value) {
  if (FLT_EVAL_METHOD != 0) return false;  // a division in wider precision would round twice
  uint64_t mantissa = 0;
  int digits = 0, decimals = 0;
  bool after_point = false;
  for (const char c : s) {
    if (c == '.') {
      after_point = true;
      continue;
    }
    if (mantissa != 0 || c != '0') ++digits;
    if (digits > 16) return false;
    mantissa = mantissa * 10 + uint64_t(c - '0');
    decimals += after_point;
  }
  if (mantissa > (uint64_t(1) << 53) || decimals > 22) return false;
  value = double(mantissa) / kTens[decimals - kTensLow];
  return true;
}

}  // namespace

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
  if (double quick; quick_decimal(s.substr(digits_start, n - digits_start), quick)) return s[0] == '-' ? -quick : quick;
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
