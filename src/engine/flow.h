// Control-flow state that other parts read: loop counters for the "{loop}" tokens.
#pragma once

#include <string_view>

namespace flow {

// The counter of the innermost active loop of a document (a single-precision number); false
// when no loop is active there.
bool innermost_loop_counter(int document, float* counter);

// The current and the last pass of the innermost active loop of a document; false when no
// loop is active there.
bool innermost_loop_pass(int document, int* pass, int* last);

// Clears the loop, IF and GOSUB state of a document (run start).
void reset_flow_state(int document);

// The step that an IF whose condition is false continues at: the next ELSE, ELSE IF or END IF
// after step index (only END IF when end_if_only), found by walking forward over the enabled
// steps and counting nested IF blocks. Past the last step when there is none.
int find_else_or_end_if(int document, int index, bool end_if_only);

// The step a jump target names: "{STEP n}" (step n), else a "Label" step whose text equals
// the target; disabled steps are not targets. -1 when none matches.
int find_jump_target(int document, std::string_view target);

}  // namespace flow
