// Loops, labels, calls and run control. So far only "Label" is built; the other actions of
// the family succeed without effect.
#include "base/str.h"
#include "engine/families.h"
#include "engine/run.h"
#include "script/documents.h"

namespace family {

namespace {

// A label is only a jump target.
int label(int, int) { return engine::kSuccess; }

struct FlowAction {
  const char* name;
  int (*run)(int slot, int index);
};
constexpr FlowAction kFlowActions[] = {
    {"Label", label},
};

}  // namespace

int run_flow(int slot, int index, int) {
  const script::Step* s = script::step_at(slot, index);
  if (!s) return engine::kFailure;
  for (const FlowAction& a : kFlowActions)
    if (str::iequals(s->action, a.name)) return a.run(slot, index);
  return engine::kSuccess;
}

}  // namespace family
