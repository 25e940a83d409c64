// Synthetic keyboard input to the window that has the focus.
#pragma once

namespace platform::input {

// Presses (up = false) or releases a key by its virtual-key code (Windows: keybd_event, with
// the extended-key flag when asked). Where there is no desktop keyboard, false.
bool send_key(int virtual_key, bool up, bool extended = false);

}  // namespace platform::input
