// Reading a call text: the function's name, the argument texts, and what each argument is.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace calls {

struct CallText {
  std::string function;  // the name as written, without any words in front of it
  // The argument texts (views into the call text), blanks around them dropped and, for the
  // last one, a closing ")" and ";". Only the first 12 are kept.
  std::array<std::string_view, 12> arguments{};
  int count = 0;  // arguments found, more than 12 when the text gives too many
};

enum class ParseStatus {
  kOk,
  kEmpty,             // the call text is empty or blank
  kTooManyArguments,  // count holds how many were found
};

// Splits a call text "name( first, second, ... )" at the commas outside quotes. A text
// without "(" names a function and gives no arguments; so does "name()" and "name(VOID)".
ParseStatus parse_call_text(std::string_view text, CallText* call);

// What an argument passes to the function.
struct Argument {
  enum class Kind { kNumber, kText };
  Kind kind = Kind::kNumber;
  int32_t number = 0;  // the value of a number
  // The argument's text as it goes into its buffer: the unquoted text of a text argument, the
  // digits read for a number, empty for an output variable.
  std::string text;
  std::string output;  // the output variable's name (without "%"), empty when none
  bool cut = false;    // the text was longer than its buffer and was cut
};

// Whether an argument text is an output variable and nothing else: "%name", the name of at
// most 31 letters, digits, ".", "[", "]" and "_".
bool is_output_variable(std::string_view argument);

using Evaluate = void (*)(std::string_view formula, std::string* result);

// Decides what an argument text is:
//  - "%name": an output variable, passed as the address of its empty buffer;
//  - a text of digits, blanks and "()<>=.,+-*/^%" with an operator or "(": evaluated, then read
//    on as the result;
//  - "NULL" (any case) or an empty text: the number 0;
//  - unquoted digits, ".", "+", "-" and blanks: the number;
//  - unquoted with "_", "x" or "ID": named constants and hexadecimal literals resolved, then
//    the number;
//  - anything else a text, its surrounding quotes and trailing blanks dropped.
// Numbers are read as the first decimal number, sign included, wrapped to 32 bits.
Argument classify_argument(std::string_view text, Evaluate evaluate);

}  // namespace calls
