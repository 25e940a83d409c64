#include "engine/step_call.h"

#include "base/str.h"
#include "run/run.h"
#include "run/shell.h"
#include "vars/expand.h"

namespace engine {

bool StepCall::has(std::string_view word) const { return str::icontains(step.options, word); }

bool StepCall::named(std::string_view word) const { return str::icontains(step.action, word); }

std::string StepCall::expand(std::string_view field, uint32_t flags) const {
  return vars::ExpandText(field, slot, index, flags);
}

std::string StepCall::value(int number) const {
  if (number < 1 || number > script::kValueFields) return {};
  return expand(step.value[size_t(number - 1)]);
}

int fail(std::string_view reason) {
  run::set_step_error(reason);
  return run::kFailure;
}

int StepCall::fail(std::string_view reason) const { return engine::fail(reason); }

int StepCall::save(std::string_view result) const {
  return vars::SaveStepOutput(slot, index, result) < 0 ? run::kStop : run::kSuccess;
}

uintptr_t StepCall::window() const { return run::current_window(); }

void StepCall::set_window(uintptr_t window) const { run::set_current_window(window); }

int on_ui_thread(const StepCall& call, Handler handler) {
  if (call.on_ui) return handler(call);
  return shell::run_on_ui_thread([&call, handler] {
    StepCall there{call.slot, call.index, true, call.step};
    return handler(there);
  });
}

int not_available_yet(const StepCall& call) {
  run::set_step_fault(str::cat({"'", call.step.action, "' is not available yet"}));
  return run::kFailure;
}

}  // namespace engine

namespace engine {

int32_t remembered_row(const script::Step& step, const void* table) {
  const bool kept = step.route_table == table && step.route_action == step.action.data() &&
                    step.route_size == step.action.size();
  return kept ? step.route_row : -2;
}

void remember_row(const script::Step& step, const void* table, int32_t row) {
  step.route_table = table;
  step.route_action = step.action.data();
  step.route_size = step.action.size();
  step.route_row = row;
}

int dispatch_by_name(const StepCall& call, std::span<const ActionRow> table, Handler otherwise) {
  int32_t row = remembered_row(call.step, table.data());
  if (row == -2) {
    row = -1;
    for (size_t k = 0; k < table.size() && row < 0; ++k)
      if (call.named(table[k].word)) row = int32_t(k);
    remember_row(call.step, table.data(), row);
  }
  return row >= 0 ? table[size_t(row)].handler(call) : otherwise(call);
}

}  // namespace engine
