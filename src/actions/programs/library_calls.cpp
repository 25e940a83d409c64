/*
 * Prepares the call text of library-call steps and connects the call interpreter and
 * step-parameter expansion to the formula evaluator, the variable store, the run log and the
 * named-constant substitution.
 */
#include "actions/programs/library_calls.h"

#include "lib/calls/calls.h"
#include "run/log.h"
#include "vars/expand.h"
#include "vars/formula.h"
#include "vars/store.h"

namespace actions::programs {

// A doubled "%" comes out of the expansion as one "%" and is no variable reference.
std::string expand_call_text(const engine::StepCall& call, std::string_view text) {
  std::string kept(text);
  const std::vector<size_t> marks = calls::output_only_variables(text);
  // Each mark gets its "%" doubled, going from the last mark back to the first, so that with
  // ascending marks an insertion never shifts an offset still to be used.
  for (auto at = marks.rbegin(); at != marks.rend(); ++at) kept.insert(*at, 1, '%');
  return call.expand(kept);
}

void wire_library_calls() {
  calls::CallServices services;
  services.evaluate = [](std::string_view formula, std::string* result) { vars::EvaluateFormula(formula, result); };
  services.store_variable = [](std::string_view name, std::string_view value) { vars::write_variable(name, value); };
  services.log = [](std::string_view line) { run::log_line(line); };  // written at level 1 and above
  calls::set_call_services(services);
  vars::ExpansionServices expansion;
  expansion.substitute_constants = calls::substitute_named_constants;
  vars::SetExpansionServices(expansion);
}

}  // namespace actions::programs
