// There is no screen font here.
#include "platform/screen.h"

namespace platform::screen {

int average_char_width() { return 0; }

}  // namespace platform::screen
