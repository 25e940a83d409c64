// Placeholder until control flow lands: no loop is ever active.
#include "engine/flow.h"

namespace flow {

bool innermost_loop_counter(int, float* counter) {
  *counter = 0;
  return false;
}

bool innermost_loop_pass(int, int* pass, int* last) {
  *pass = *last = 0;
  return false;
}

void reset_flow_state(int) {}

}  // namespace flow
