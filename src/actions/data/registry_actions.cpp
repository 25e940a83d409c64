// Registry and INI actions. Not built yet: every step succeeds without effect.
#include "actions/data/data.h"

namespace data {

int run_registry_action(int, int, int) { return 1; }
int run_ini_action(int, int, int) { return 1; }

}  // namespace data
