// Text, date and number functions. Not built yet: every step succeeds without effect.
#include "actions/data/data.h"

namespace data {

int run_text_function(int, int, int) { return 1; }

}  // namespace data
