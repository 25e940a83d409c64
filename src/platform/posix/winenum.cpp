/*
 * Reports no windows: each lookup gives handle 0, no window counts as an application window, and
 * texts are empty.
 */
#include "platform/winenum.h"

namespace platform::winenum {

// No desktop windows here.
uintptr_t top_window() { return 0; }
uintptr_t foreground_window() { return 0; }
uintptr_t first_child(uintptr_t) { return 0; }
uintptr_t next_window(uintptr_t) { return 0; }
bool is_application_window(uintptr_t) { return false; }
std::string window_text(uintptr_t) { return {}; }

}  // namespace platform::winenum
