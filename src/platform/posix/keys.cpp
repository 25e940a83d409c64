#include "platform/keys.h"

namespace platform::keys {

// No desktop keyboard here: every key is up and every lock is off.
bool async_key_state(int) { return false; }
bool key_down(int) { return false; }
bool key_toggled(int) { return false; }

}  // namespace platform::keys
