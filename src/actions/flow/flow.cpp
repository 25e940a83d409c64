// The run::loops and flow family: run::loops, labels, GOTO and GOSUB, run repeats and the exits.
#include <algorithm>
#include <iterator>

#include "run/shell.h"
#include "base/str.h"

#include "run/blocks.h"
#include "actions/flow/flow.h"

#include "run/flow_state.h"
#include "run/log.h"
#include "run/run.h"
#include "script/documents.h"
#include "vars/expand.h"

namespace actions::flow {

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
    {"Start", Match::kContains, run_loop_start},  // every loop kind (run::loops.cpp)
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
int label(int, int) { return run::kSuccess; }

// GOTO and GOSUB: the target is a label's text or "{STEP n}".
int jump(int document, int index) {
  const script::Step& s = *script::step_at(document, index);
  std::string target = expanded_text(document, index);
  if (target.empty()) {
    run::set_step_error("No label name provided");
    return run::kFailure;
  }
  int k = run::find_jump_target(document, target);
  if (k < 0) {
    run::set_step_error("Label \"" + target + "\" not found");
    return run::kFailure;
  }
  k = std::min(k, script::document(document).step_count() - 1);
  run::log_line("    Jumping to label \"" + target + "\" at [Step " + str::num(k + 1) + "]");
  run::set_next_step(k);
  if (!str::istarts_with(s.action, "GOSUB")) {
    run::leave_if_blocks(document, index, k);
    return run::kSuccess;
  }
  run::CallStack& calls = run::call_stack();
  if (calls.depth < run::kMaxCallDepth) ++calls.depth;  // a deeper call overwrites the top
  calls.index[calls.depth] = index;
  run::log_line("    GOSUB stack depth: " + str::num(calls.depth));
  return run::kSuccess;
}

// Returning past the last step ends the run rather than running the last GOSUB again.
int return_from_gosub(int document, int) {
  run::CallStack& calls = run::call_stack();
  if (calls.depth <= 0) {
    run::set_step_error("No matching GOSUB found");
    return run::kFailure;
  }
  int next = std::min(calls.index[calls.depth] + 1, script::document(document).step_count());
  run::log_line("    Returning from GOSUB to [Step " + str::num(next + 1) + "]");
  calls.index[calls.depth--] = 0;
  run::set_next_step(next);
  return run::kSuccess;
}

// N runs in all: N - 1 further runs, -1 without end. Once set, later steps only report.
int set_run_repeats(int document, int index) {
  int32_t& repeats = script::document(document).run_repeats;
  if (repeats == kEndlessRepeats) {
    run::log_line("    An eternity of Run Repeats still remaining....");
    return run::kSuccess;
  }
  if (repeats != 0) {
    run::log_line("    " + str::num(repeats < 0 ? 0 : repeats) + " Run Repeat(s) remaining");
    return run::kSuccess;
  }
  int32_t runs = str::leading_number(expanded_text(document, index));
  repeats = runs == -1 ? kEndlessRepeats : runs - 1;
  return run::kSuccess;
}

int exit_run(int document, int index) {
  shell::set_exit_code(str::leading_number(expanded_text(document, index)));
  return run::kStop;
}

// The run's end closes the main window of a hidden program by itself; asking for it here too
// would end the program before the run has written its summary.
int exit_program(int document, int index) {
  exit_run(document, index);
  if (!(shell::run_mode() & shell::kHidden)) shell::close_main_window();
  return run::kStop;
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

// action_for, kept with the step for as long as its action text stays the same.
Action remembered_action(const script::Step& s) {
  int32_t row = engine::remembered_row(s, kFlowActions);
  if (row == -2) {
    const Action run = action_for(s.action);
    row = -1;
    for (size_t k = 0; k < std::size(kFlowActions) && row < 0; ++k)
      if (kFlowActions[k].run == run) row = int32_t(k);
    engine::remember_row(s, kFlowActions, row);
  }
  return row >= 0 ? kFlowActions[row].run : label;
}

}  // namespace

int handle(const engine::StepCall& call) { return remembered_action(call.step)(call.slot, call.index); }

}  // namespace actions::flow
