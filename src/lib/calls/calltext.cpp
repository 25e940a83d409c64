/*
 * Turns a one-line call text into a function name and up to twelve argument texts, then decides
 * for each argument whether it passes a number, a text or an output variable. parse_call_text only
 * splits the text and keeps views into the caller's text, so that text must outlive the CallText.
 * classify_argument is then called once per argument and builds an Argument that owns its text.
 * Classification may call the evaluator it is given and the constant substitution from
 * constants.h.
 */
#include "lib/calls/calltext.h"

#include <algorithm>

#include "base/str.h"
#include "lib/calls/calls.h"
#include "lib/calls/constants.h"

namespace calls {

namespace {

bool is_name_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
         c == '-';
}
bool is_output_name_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
         c == '[' || c == ']' || c == '_';
}
bool is_quote(char c) { return c == '"' || c == '\''; }

std::string_view drop_suffix(std::string_view s, char c) {
  s = str::trim(s);
  if (!s.empty() && s.back() == c) s.remove_suffix(1);
  return s;
}

// The name is the run of name characters that ends the text before "(": a return type or
// other words in front of it are not part of it.
std::string function_name(std::string_view text, size_t open) {
  // Without "(", open is npos and the head is the first 127 characters. Example: "int WINAPI
  // MessageBox (" trims to "int WINAPI MessageBox", and the backward walk keeps "MessageBox".
  std::string_view head = str::trim(text.substr(0, std::min(open, kFunctionNameText)));
  size_t start = head.size();
  while (start > 0 && is_name_char(head[start - 1])) --start;
  return std::string(head.substr(start));
}

// Only arithmetic goes to the evaluator: characters of numbers and operators, with at least
// one operator or parenthesis.
bool is_arithmetic(std::string_view s) {
  if (s.find_first_not_of("0123456789()<>=., \r\n\t+-*/^%") != std::string_view::npos) return false;
  // A sign alone counts as an operator, so "-5" also goes to the evaluator.
  return s.find_first_of("*/+-=!(") != std::string_view::npos;
}
bool is_plain_number(std::string_view s) {
  return s.find_first_not_of("0123456789.+- \r\n\t") == std::string_view::npos;
}
bool names_constants(std::string_view s) {
  // An "x" sends hexadecimal literals such as "0x1F" down the constant path, where they become
  // decimal.
  return str::contains(s, "_") || str::contains(s, "x") || str::contains(s, "ID");
}

Argument number_argument(std::string_view text) {
  Argument a;
  a.kind = Argument::Kind::kNumber;
  a.cut = str::assign_cut(a.text, str::trim(text), kArgumentBuffer - 1);
  a.number = str::leading_number(a.text);
  return a;
}

Argument output_argument(std::string_view text) {
  size_t n = 1;
  while (n < text.size() && n <= kOutputNameMax && is_output_name_char(text[n])) ++n;
  Argument a;
  a.kind = Argument::Kind::kText;
  a.output = std::string(text.substr(1, n - 1));
  return a;
}

Argument text_argument(std::string_view text) {
  text = str::trim(text);
  if (!text.empty() && is_quote(text.front())) {
    const char quote = text.front();
    text.remove_prefix(1);
    // Only a closing quote of the same kind is dropped; an unclosed quote just loses its opening
    // mark.
    if (!text.empty() && text.back() == quote) text.remove_suffix(1);
  }
  Argument a;
  a.kind = Argument::Kind::kText;
  a.cut = str::assign_cut(a.text, text, kArgumentBuffer - 1);
  return a;
}

}  // namespace

ParseStatus parse_call_text(std::string_view text, CallText* call) {
  *call = CallText{};
  if (str::trim(text).empty()) return ParseStatus::kEmpty;
  const size_t open = text.find('(');
  call->function = function_name(text, open);
  if (open == std::string_view::npos) return ParseStatus::kOk;

  // ";" is dropped before ")", so "f(a, b);" leaves "a, b".
  std::string_view rest = drop_suffix(drop_suffix(text.substr(open + 1), ';'), ')');
  rest = str::trim(rest);
  if (rest.empty()) return ParseStatus::kOk;
  char quote = 0;
  size_t start = 0;
  // Running to i == rest.size() treats the end as one more comma, so the last argument is taken
  // too. A quote ends only at its own kind of mark. Example: MessageBox( 0, "a,b", "t", MB_OK )
  // gives 0, "a,b" with its quotes, "t" and MB_OK.
  for (size_t i = 0; i <= rest.size(); ++i) {
    if (i < rest.size()) {
      const char c = rest[i];
      if (quote) {
        if (c == quote) quote = 0;
        continue;
      }
      if (is_quote(c)) {
        quote = c;
        continue;
      }
      if (c != ',') continue;
    }
    // Arguments past the twelfth are still counted so the caller can report how many were given;
    // the middle of "a,,b" stays as an empty argument.
    if (call->count < kMaxArguments) call->arguments[call->count] = str::trim(rest.substr(start, i - start));
    ++call->count;
    start = i + 1;
  }
  // A single argument beginning with VOID, in any case, means none.
  if (call->count == 1 && str::istarts_with(call->arguments[0], "VOID")) call->count = 0;
  if (call->count > kMaxArguments) return ParseStatus::kTooManyArguments;
  return ParseStatus::kOk;
}

bool is_output_variable(std::string_view argument) {
  argument = str::trim(argument);
  // The limit allows "%" plus 31 name characters.
  if (argument.size() < 2 || argument.size() > kOutputNameMax + 1 || argument[0] != '%') return false;
  return std::all_of(argument.begin() + 1, argument.end(), is_output_name_char);
}

Argument classify_argument(std::string_view text, Evaluate evaluate) {
  text = str::trim(text);
  // This is tested before the arithmetic check, since "%" is one of the characters is_arithmetic
  // accepts.
  if (text.size() > 1 && text[0] == '%' && is_output_name_char(text[1])) return output_argument(text);

  std::string evaluated;
  if (evaluate && is_arithmetic(text)) {
    evaluate(text, &evaluated);
    // From here on the evaluator's result is classified instead of the formula; an empty result
    // becomes 0 below.
    text = str::trim(evaluated);
  }
  if (text.empty() || str::iequals(text, "NULL")) return number_argument("0");
  if (is_quote(text.front())) return text_argument(text);
  if (is_plain_number(text)) return number_argument(text);
  // Unquoted text without a constant marker, such as hello, passes as text.
  if (!names_constants(text)) return text_argument(text);

  std::string resolved(str::cut(text, kArgumentBuffer - 1));
  // Hexadecimal literals go first so that the "|" chains, resolved at the end of the substitution,
  // see only decimal numbers. Example: "MB_OK | MB_ICONINFORMATION" becomes "0 | 64", then 64.
  hex_literals_to_decimal(resolved);
  substitute_named_constants(resolved);
  Argument a = number_argument(resolved);
  // The cut flag follows the text as given, since substitution usually shortens it and
  // number_argument alone would miss the cut.
  a.cut = text.size() > kArgumentBuffer - 1;
  return a;
}

}  // namespace calls
