// The coordinate evaluator. OS-independent.
#include "vars/coords.h"

#include <cmath>
#include <string>

#include "base/str.h"
#include "vars/expand.h"
#include "vars/formula.h"

namespace vars {

namespace {

// Results beyond the int32 limits saturate at them and NaN gives 0. Others truncate toward zero:
// 12.9 gives 12 and -12.9 gives -12.
int32_t truncated(double x) {
  if (std::isnan(x)) return 0;
  if (x >= 2147483647.0) return INT32_MAX;
  if (x <= -2147483648.0) return INT32_MIN;
  return int32_t(x);
}

int32_t coordinate(std::string_view part) {
  const bool arithmetic = part.find_first_not_of("0123456789 .*/+-()\t\r\n") == std::string_view::npos;
  // A bare number like "100" or "(5)" holds no operator and goes to leading_number. "-5" holds
  // "-", so it is computed as a formula.
  if (arithmetic && part.find_first_of("*/+-") != std::string_view::npos) return truncated(EvaluateFormula(part));
  return str::leading_number(part);
}

}  // namespace

Coordinates ParseCoordinates(std::string_view expanded) {
  const size_t comma = expanded.find(',');
  // Without a comma the whole text is x and y is 0.
  if (comma == std::string_view::npos) return {coordinate(expanded), 0};
  return {coordinate(expanded.substr(0, comma)), coordinate(expanded.substr(comma + 1))};
}

Coordinates EvaluateCoordinates(std::string_view text, int document, int step_index) {
  const std::string expanded = ExpandText(text, document, step_index);
  return ParseCoordinates(expanded);
}

}  // namespace vars
