// The loops and flow family: loops, labels, GOTO and GOSUB, run repeats and the exits.
#include <algorithm>

#include "app/shell.h"
#include "base/str.h"
#include "engine/families.h"
#include "engine/flow.h"
#include "engine/flow_state.h"
#include "engine/log.h"
#include "engine/run.h"
#include "script/documents.h"
#include "vars/expand.h"

namespace flow {

namespace {

constexpr int32_t kEndlessRepeats = 2000000000;

int label(int document, int index);
int jump(int document, int index);
int return_from_gosub(int document, int index);
int set_run_repeats(int document, int index);
int exit_run(int document, int index);
int exit_program(int document, int index);

using Action = int (*)(int document, int index);
enum class Match { kContains, kEquals, kStarts };
struct FlowAction {
  std::string_view word;
  Match match;
  Action run;
};

// The action by its name: the first entry whose word the name holds (equals, begins with).
constexpr FlowAction kFlowActions[] = {
    {"Start", Match::kContains, run_loop_start},  // every loop kind (loops.cpp)
    {"NEXT LOOP", Match::kEquals, run_next_loop},
    {"Break", Match::kContains, run_break},
    {"GOTO Label", Match::kEquals, jump},
    {"to Label", Match::kContains, jump},
    {"GOSUB", Match::kStarts, jump},
    {"Label", Match::kEquals, label},
    {"RETURN", Match::kContains, return_from_gosub},
    {"Repeats", Match::kContains, set_run_repeats},
    {"Exit Run", Match::kContains, exit_run},
    {"Exit ", Match::kContains, exit_program},
};

std::string expanded_text(int document, int index) {
  return vars::ExpandText(script::step_at(document, index)->text, document, index);
}

// A label is only a jump target.
int label(int, int) { return engine::kSuccess; }

// GOTO and GOSUB: the target is a label's text or "{STEP n}".
int jump(int document, int index) {
  const script::Step& s = *script::step_at(document, index);
  std::string target = expanded_text(document, index);
  if (target.empty()) {
    engine::set_step_error("No label name provided");
    return engine::kFailure;
  }
  int k = find_jump_target(document, target);
  if (k < 0) {
    engine::set_step_error("Label \"" + target + "\" not found");
    return engine::kFailure;
  }
  k = std::min(k, script::document(document).step_count() - 1);
  engine::log_line("    Jumping to label \"" + target + "\" at [Step " + str::num(k + 1) + "]");
  engine::set_next_step(k);
  if (!str::istarts_with(s.action, "GOSUB")) {
    leave_if_blocks(document, index, k);
    return engine::kSuccess;
  }
  CallStack& calls = call_stack();
  if (calls.depth < kMaxCallDepth) ++calls.depth;  // a deeper call overwrites the top
  calls.index[calls.depth] = index;
  engine::log_line("    GOSUB stack depth: " + str::num(calls.depth));
  return engine::kSuccess;
}

// Returning past the last step ends the run rather than running the last GOSUB again.
int return_from_gosub(int document, int) {
  CallStack& calls = call_stack();
  if (calls.depth <= 0) {
    engine::set_step_error("No matching GOSUB found");
    return engine::kFailure;
  }
  int next = std::min(calls.index[calls.depth] + 1, script::document(document).step_count());
  engine::log_line("    Returning from GOSUB to [Step " + str::num(next + 1) + "]");
  calls.index[calls.depth--] = 0;
  engine::set_next_step(next);
  return engine::kSuccess;
}

// N runs in all: N - 1 further runs, -1 without end. Once set, later steps only report.
int set_run_repeats(int document, int index) {
  int32_t& repeats = script::document(document).run_repeats;
  if (repeats == kEndlessRepeats) {
    engine::log_line("    An eternity of Run Repeats still remaining....");
    return engine::kSuccess;
  }
  if (repeats != 0) {
    engine::log_line("    " + str::num(repeats < 0 ? 0 : repeats) + " Run Repeat(s) remaining");
    return engine::kSuccess;
  }
  int32_t runs = str::leading_number(expanded_text(document, index));
  repeats = runs == -1 ? kEndlessRepeats : runs - 1;
  return engine::kSuccess;
}

int exit_run(int document, int index) {
  app::set_exit_code(str::leading_number(expanded_text(document, index)));
  return engine::kStop;
}

// The run's end closes the main window of a hidden program by itself; asking for it here too
// would end the program before the run has written its summary.
int exit_program(int document, int index) {
  exit_run(document, index);
  if (!(app::run_mode() & app::kHidden)) app::close_main_window();
  return engine::kStop;
}

Action action_for(std::string_view name) {
  for (const FlowAction& a : kFlowActions) {
    bool hit = a.match == Match::kEquals   ? str::iequals(name, a.word)
               : a.match == Match::kStarts ? str::istarts_with(name, a.word)
                                           : str::icontains(name, a.word);
    if (hit) return a.run;
  }
  return label;
}

}  // namespace

}  // namespace flow

namespace family {

int run_flow(int slot, int index, int) {
  const script::Step* s = script::step_at(slot, index);
  if (!s) return engine::kFailure;
  return flow::action_for(s->action)(slot, index);
}

}  // namespace family
