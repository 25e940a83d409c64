// Programs, processes and services. Not built yet: every step succeeds without effect.
#include "engine/families.h"

namespace family {

int run_programs(int, int, int) { return 1; }

}  // namespace family
