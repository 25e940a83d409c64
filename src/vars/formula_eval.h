// Inside the formula evaluator: values, the function table and the number helpers shared by
// the evaluator's files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "vars/formula.h"

namespace vars::formula {

// A side effect that waits for an IF to choose it.
enum class Deferred : uint8_t { kNone, kMessageBox, kRun, kSetFocus, kCloseWindow };

// A number and a text. A value whose text is not empty is a text value; otherwise it is the
// number. is_text marks results that are texts even when empty (an empty literal, an empty
// MID), so that text functions do not print them as "0".
struct Value {
  double number = 0;
  std::string text;
  bool is_text = false;
  Deferred deferred = Deferred::kNone;
  std::string argument;  // of a deferred side effect: its text, or a window handle

  bool has_text() const { return !text.empty(); }
};

Value number_value(double x);
Value text_value(std::string_view s);  // cut at kFormulaTextMax

// What a function sees of the evaluation around it.
struct Call {
  const FormulaHost& host;
  bool formula_has_quote;  // the formula holds a '"' somewhere
  bool if_pending;         // an IF is still to be applied later in the formula
  std::string error;       // set to abort the evaluation with this text
};

using FunctionBody = Value (*)(Call& call, Value* args);

struct Function {
  const char* name;
  uint8_t args;
  FunctionBody body;
};

// The function table in the order names are tried.
const Function* functions();
size_t function_count();
int if_function_index();

// Performs a deferred side effect; the function's result.
Value perform(const FormulaHost& host, const Value& deferred);

// Printed numbers are at most this long.
inline constexpr size_t kNumberTextMax = 30;

// A printed number, held in place.
class NumberText {
 public:
  std::string_view view() const { return {text_, size_}; }
  std::string_view assign(const char* s, size_t n) {
    size_ = 0;
    return append(s, n);
  }
  std::string_view append(const char* s, size_t n) {
    n = n < sizeof text_ - size_ ? n : sizeof text_ - size_;
    for (size_t i = 0; i < n; ++i) text_[size_ + i] = s[i];
    size_ += n;
    return view();
  }

 private:
  char text_[kNumberTextMax];
  size_t size_ = 0;
};

// FormatNumber without a heap allocation: the text lives in out.
std::string_view format_number(double x, int digits, NumberText& out);

// The text a text function reads from a value: its text, or the number printed with 15
// significant digits.
std::string text_of(const Value& v);
// Integer part truncated toward zero into 32 bits; NaN and values out of range give
// INT32_MIN, as the processor's conversion does.
int32_t to_int32(double x);
// A decimal number at the start of the text: [-]digits[.digits]; 0 when there is none.
double parse_decimal(std::string_view s);

}  // namespace vars::formula
