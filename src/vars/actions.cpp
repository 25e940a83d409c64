// System family: variables, run settings, clipboard, logoff and library calls. Not built yet: every step succeeds without effect.
#include "engine/families.h"

namespace family {

int run_system(int, int, int) { return 1; }

}  // namespace family
