#include "engine/timeout.h"

#include "script/documents.h"
#include "vars/expand.h"
#include "vars/formula.h"

namespace engine {

double seconds_value(std::string_view expanded) {
  if (!expanded.empty() && expanded.front() == '=') expanded.remove_prefix(1);
  return vars::EvaluateFormula(expanded);
}

double step_timeout_seconds(int document, int index) {
  const script::Step* s = script::step_at(document, index);
  if (!s || s->timeout.empty()) return 0;
  return seconds_value(vars::ExpandText(s->timeout, document, index));
}

}  // namespace engine
