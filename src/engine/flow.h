// Control-flow state that other parts read: loop counters for the "{loop}" tokens.
#pragma once

namespace flow {

// The counter of the innermost active loop of a document (a single-precision number); false
// when no loop is active there.
bool innermost_loop_counter(int document, float* counter);

// Clears the loop, IF and GOSUB state of a document (run start).
void reset_flow_state(int document);

}  // namespace flow
