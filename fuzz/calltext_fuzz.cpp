// Arbitrary call texts through the call-text reader, the argument classification and the
// output-variable marks, and arbitrary texts through the named-constant substitution. Nothing
// is called.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "lib/calls/calls.h"
#include "lib/calls/calltext.h"
#include "lib/calls/constants.h"

namespace {

// Stands in for the formula evaluator: arithmetic comes back as a short number.
void evaluate(std::string_view formula, std::string* result) { *result = std::to_string(formula.size()); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  calls::CallText call;
  const calls::ParseStatus status = calls::parse_call_text(text, &call);
  if (status == calls::ParseStatus::kTooManyArguments && call.count <= calls::kMaxArguments) std::abort();
  if (status == calls::ParseStatus::kOk && call.count > calls::kMaxArguments) std::abort();
  if (call.function.size() > calls::kFunctionNameText) std::abort();
  const int kept = call.count < calls::kMaxArguments ? call.count : calls::kMaxArguments;
  for (int i = 0; i < kept; ++i) {
    const calls::Argument a = calls::classify_argument(call.arguments[i], evaluate);
    if (a.text.size() >= calls::kArgumentBuffer) std::abort();
    if (a.output.size() > calls::kOutputNameMax) std::abort();
    if (!a.output.empty() && !a.text.empty()) std::abort();
  }

  // The output-variable marks point at a "%" that opens a whole argument, in ascending order.
  const std::vector<size_t> marks = calls::output_only_variables(text);
  for (size_t i = 0; i < marks.size(); ++i) {
    if (marks[i] >= text.size() || text[marks[i]] != '%') std::abort();
    if (i > 0 && marks[i] <= marks[i - 1]) std::abort();
  }

  // Each of the 208 names is replaced at most once, by at most ten digits.
  std::string substituted(text);
  calls::substitute_named_constants(substituted);
  if (substituted.size() > text.size() + 208 * 10) std::abort();
  std::string hex(text);
  calls::hex_literals_to_decimal(hex);
  if (hex.size() > text.size()) std::abort();  // "0x" and n hex digits never need more decimals
  return 0;
}
