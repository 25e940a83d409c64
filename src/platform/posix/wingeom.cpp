#include "platform/wingeom.h"

namespace platform::wingeom {

// No desktop windows here.
bool is_window(uintptr_t) { return false; }
bool window_rect(uintptr_t, Rect*) { return false; }
bool is_shown(uintptr_t) { return false; }
uintptr_t foreground_window() { return 0; }

}  // namespace platform::wingeom
