// Arbitrary text through the formula, condition and coordinate evaluators, and the first
// eight bytes as a number through FormatNumber. Results must stay within their limits.
//
// Side effects are stubbed: message boxes, program starts and window actions do nothing.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "vars/condition.h"
#include "vars/coords.h"
#include "vars/formula.h"

namespace {

void check_number(const uint8_t* data, size_t size) {
  if (size < 9) return;
  double x;
  std::memcpy(&x, data, sizeof x);
  const int digits = data[8] % 20;
  const std::string text = vars::FormatNumber(x, digits);
  if (text.empty() || text.size() > 30) std::abort();
  if (!std::isfinite(x) || digits < 15 || text.find(' ') != std::string::npos) return;
  // From 1 up, fifteen significant digits read back within their precision (below 1 the
  // decimals stop at fifteen places).
  const double back = std::strtod(text.c_str(), nullptr);
  // Fifteen digits of a number next to the largest double round past it: that text reads as inf.
  if (std::isinf(back) && std::fabs(x) > 1.797693134862315e308) return;
  if (std::fabs(x) >= 1 && std::fabs(back - x) > std::fabs(x) * 1e-14) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  vars::FormulaHost host;
  host.message_box = [](std::string_view, uint32_t) { return 1; };
  host.run = [](std::string_view) { return false; };
  vars::SetFormulaHost(host);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::string result;
  vars::EvaluateFormula(text, &result);
  if (result.size() > vars::kFormulaTextMax) std::abort();
  vars::EvaluateCondition(text);
  vars::ParseCoordinates(text);
  check_number(data, size);
  return 0;
}
