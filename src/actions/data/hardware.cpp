// Hardware: recording playback, system details, sound, display, serial port. Not built yet: every step succeeds without effect.
#include "engine/families.h"

namespace family {

int run_hardware(int, int, int) { return 1; }

}  // namespace family
