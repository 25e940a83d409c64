// The condition evaluator of IF Expression and the WHILE loop: "%count>=10 && %name=abc".
#pragma once

#include <string_view>

namespace vars {

// The truth of an expanded condition. A text with "||" is split at every "||" and is true
// when one part is; otherwise a text with "&&" is split at every "&&" and is true when all
// parts are; the two are never mixed and parentheses group nothing. A part compares its two
// sides at its first comparison operator, numerically when both sides are arithmetic, else
// as texts; a part without one is true unless it is empty or only zeros.
bool EvaluateCondition(std::string_view text);

// The warning line for a condition that mixes "||" (or "OR") with "&&" (or "AND"); logged
// when the condition mixes them, before it is evaluated.
inline constexpr std::string_view kMixedConnectorsWarning =
    "    WARNING: Expressions can have either || or &&, but not both mixed together     since "
    "parenthesis are not supported in logical evaluations (like they are in math calculations)";
// Logs kMixedConnectorsWarning when the text mixes the connectors; true when it did.
bool WarnMixedConnectors(std::string_view text);

}  // namespace vars
