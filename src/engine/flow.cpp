// Loops, labels, calls and run control. Not built yet: every step succeeds without effect.
#include "engine/families.h"

namespace family {

int run_flow(int, int, int) { return 1; }

}  // namespace family
