// Window actions. Not built yet: every step succeeds without effect.
#include "engine/families.h"

namespace family {

int run_windows(int, int, int) { return 1; }

}  // namespace family
