// Keyboard actions. Not built yet: every step succeeds without effect.
#include "engine/families.h"

namespace family {

int run_keyboard(int, int, int) { return 1; }

}  // namespace family
