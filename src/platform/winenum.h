// Walking the desktop's windows in z-order, for the windows loop. Handles are integers; 0 is
// no window. Where there is no desktop every walk is empty.
#pragma once

#include <cstdint>
#include <string>

namespace platform::winenum {

// The top window of the desktop's z-order (GetTopWindow of the desktop), 0 when none.
uintptr_t top_window();
// The window the user works in, 0 when none.
uintptr_t foreground_window();
// The first child of a window in z-order, 0 when it has none.
uintptr_t first_child(uintptr_t window);
// The next window below this one in z-order among its siblings, 0 at the end.
uintptr_t next_window(uintptr_t window);
// An application window: visible, with a dialog or sizing frame, and without parent.
bool is_application_window(uintptr_t window);
// The window's title or control text (empty when it has none).
std::string window_text(uintptr_t window);

}  // namespace platform::winenum
