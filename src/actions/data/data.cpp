// Data actions: databases, registry and INI, text, dates and numbers. Not built yet: every step succeeds without effect.
#include "engine/families.h"

namespace family {

int run_data(int, int, int) { return 1; }

}  // namespace family
