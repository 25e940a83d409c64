// The keyboard's asynchronous state.
#pragma once

namespace platform::keys {

// True when the key with this virtual-key code is down now or was pressed since the previous
// test of it. Where there is no desktop keyboard, keys are always up.
bool async_key_state(int virtual_key);
// True only while the key is down.
bool key_down(int virtual_key);
// The toggle state of a lock key (Caps Lock, Num Lock, Scroll Lock): true when on.
bool key_toggled(int virtual_key);

}  // namespace platform::keys
