// The condition evaluator. OS-independent.
#include "vars/condition.h"

#include <algorithm>
#include <string>
#include <vector>

#include "base/str.h"
#include "run/log.h"
#include "platform/collate.h"
#include "vars/formula.h"

namespace vars {

namespace {

// A side made only of kArithmeticChars is compared as a number, so "(1+2)" or an empty side
// qualifies. The operator is the run of kOperatorChars that starts at operator_start, cut at
// kOperatorMax characters.
constexpr std::string_view kOperatorChars = "!<=>";
constexpr std::string_view kArithmeticChars = "0123456789()<>=., \r\n\t+-*/^%";
constexpr size_t kOperatorMax = 8;

// Empty pieces are kept: "a||" gives "a" and "". A text without the separator gives itself as the
// one piece.
std::vector<std::string_view> split(std::string_view text, std::string_view separator) {
  std::vector<std::string_view> parts;
  size_t begin = 0;
  for (size_t at; (at = text.find(separator, begin)) != std::string_view::npos; begin = at + separator.size())
    parts.push_back(text.substr(begin, at - begin));
  parts.push_back(text.substr(begin));
  return parts;
}

// "a===b" is "a=b": while the count of "=" is odd and above one, the first and the last go,
// which leaves only the middle one.
std::string fold_equals(std::string_view part) {
  const size_t count = size_t(std::count(part.begin(), part.end(), '='));
  if (count <= 1 || count % 2 == 0) return std::string(part);
  std::string s;
  s.reserve(part.size());
  size_t seen = 0;
  for (char c : part) {
    // seen++ compares the count before this "=", so only the "=" at position count / 2 among them
    // survives. In "a=b=c=d" (three) that is the second one, giving "ab=cd".
    if (c == '=' && seen++ != count / 2) continue;
    s += c;
  }
  return s;
}

// An empty text passes, so an empty side counts as arithmetic.
bool only_of(std::string_view s, std::string_view allowed) {
  return s.find_first_not_of(allowed) == std::string_view::npos;
}

bool has_digit(std::string_view s) { return s.find_first_of("0123456789") != std::string_view::npos; }

// Where the operator starts: the first of "!<=>", not counting a "=" at the very start or a
// "!" that no "=" follows.
size_t operator_start(std::string_view s) {
  for (size_t i = 0; i < s.size(); ++i) {
    const char c = s[i];
    if (kOperatorChars.find(c) == std::string_view::npos) continue;
    if (c == '=' && i == 0) continue;
    if (c == '!' && (i + 1 >= s.size() || s[i + 1] != '=')) continue;
    return i;
  }
  return std::string_view::npos;
}

// Only these five spellings can hold. Any other run, such as "=>", "<<" or "<=>", is false for
// every order.
bool holds(std::string_view op, int order) {
  if (op == "=" || op == "==") return order == 0;
  if (op == ">") return order > 0;
  if (op == ">=") return order >= 0;
  if (op == "<") return order < 0;
  if (op == "<=") return order <= 0;
  return false;
}

bool is_not_equal(std::string_view op) { return op == "!=" || op == "<>" || op == "><"; }

bool compare_numbers(std::string_view op, std::string_view left, std::string_view right) {
  const double a = EvaluateFormula(left), b = EvaluateFormula(right);
  // Not-equal is tested first, so a NaN side makes it true. Every other operator is false when
  // either side is NaN (a != a only for NaN).
  if (is_not_equal(op)) return a != b;
  if (a != a || b != b) return false;
  return holds(op, a < b ? -1 : (a > b ? 1 : 0));
}

// Texts compare case-sensitively, except that "not equal" ignores case.
bool compare_texts(std::string_view op, std::string_view left, std::string_view right) {
  // Both calls give the sign of the order. "abc" against "ABC" is therefore neither equal under
  // "=" nor unequal under "!=".
  if (is_not_equal(op)) return platform::collate::compare_nocase(left, right) != 0;
  return holds(op, platform::collate::compare(left, right));
}

// True when any character is neither a blank nor "0": "", " 0 " and "000" are false, while "0.0"
// and "x" are true.
bool bare_truth(std::string_view part) {
  for (char c : part)
    if (!str::is_space(c) && c != '0') return true;
  return false;
}

bool part_true(std::string_view raw) {
  const std::string part = fold_equals(raw);
  // Without "=", "<" or ">" there can be no operator, so "!x" is judged by bare truth.
  if (part.find_first_of("=<>") == std::string::npos) return bare_truth(part);
  const size_t start = operator_start(part);
  // A leading "=" is skipped by operator_start, so "=5" has no operator and is judged by bare
  // truth.
  if (start == std::string::npos) return bare_truth(part);
  size_t end = start;
  // The run takes every consecutive operator character, so "a<=>b" yields the operator "<=>",
  // which holds for nothing.
  while (end < part.size() && end - start < kOperatorMax && kOperatorChars.find(part[end]) != std::string_view::npos)
    ++end;
  const std::string_view op = std::string_view(part).substr(start, end - start);
  const std::string_view left = str::trim_blanks(std::string_view(part).substr(0, start));
  const std::string_view right = str::trim_blanks(std::string_view(part).substr(end));
  // A left side that still begins with "%" and has no digit, such as "%count", is taken as
  // arithmetic. It is then compared by number when the right side is arithmetic too.
  const bool unset_variable = !left.empty() && left[0] == '%' && !has_digit(left);
  const bool numeric = (only_of(left, kArithmeticChars) || unset_variable) && only_of(right, kArithmeticChars);
  return numeric ? compare_numbers(op, left, right) : compare_texts(op, left, right);
}

}  // namespace

// "||" is tested first, and its parts are not split again at "&&". "a=1&&b=2||c" splits into
// "a=1&&b=2" and "c", and the first part compares "a" with "1&&b=2" as texts.
bool EvaluateCondition(std::string_view text) {
  if (str::contains(text, "||")) {
    for (std::string_view part : split(text, "||"))
      if (part_true(part)) return true;
    return false;
  }
  if (str::contains(text, "&&")) {
    for (std::string_view part : split(text, "&&"))
      if (!part_true(part)) return false;
    return true;
  }
  return part_true(text);
}

// This only logs and does not change EvaluateCondition. A text with one kind of connector, or
// none, logs nothing and returns false.
bool WarnMixedConnectors(std::string_view text) {
  const bool any_or = str::contains(text, "||") || str::contains(text, "OR");
  const bool any_and = str::contains(text, "&&") || str::contains(text, "AND");
  if (!any_or || !any_and) return false;
  run::log_line(kMixedConnectorsWarning);
  return true;
}

}  // namespace vars
