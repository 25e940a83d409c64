// Control flow: IF blocks, loops, labels, calls and run control. Blocks are not compiled:
// every jump finds its partner by scanning the step table at run time, and the handlers
// steer the run only through the next-step override.
#pragma once

#include <string_view>

namespace run {

// The counter of the innermost active loop of a document (a single-precision number); false
// when no loop is active there.
bool innermost_loop_counter(int document, float* counter);

// The current and the last pass of the innermost active loop of a document; false when no
// loop is active there.
bool innermost_loop_pass(int document, int* pass, int* last);

// Clears the loop, IF and GOSUB state of a document (a run from the beginning).
void reset_flow_state(int document);
// Clears the run-wide IF and GOSUB state (every start of the run thread).
void reset_run_flow_state();

// The step that an IF whose condition is false continues at: the next ELSE, ELSE IF or END IF
// after step index (only END IF when end_if_only), found by walking forward over the enabled
// steps and counting nested IF blocks. Past the last step when there is none.
int find_else_or_end_if(int document, int index, bool end_if_only);

// The step a jump target names: "{STEP n}" (step n), else a "Label" step whose text equals
// the target; disabled steps are not targets. -1 when none matches.
int find_jump_target(int document, std::string_view target);

// The NEXT LOOP that closes the loop step index is in (or starts), walking forward over the
// steps that are neither disabled nor breakpoints and counting nested loops; -1 when none.
int find_next_loop(int document, int index);
// The loop start that the NEXT LOOP (or body step) at index belongs to, walking backward the
// same way; -1 when none.
int find_loop_start(int document, int index);

}  // namespace run
