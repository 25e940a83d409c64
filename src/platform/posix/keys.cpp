#include "platform/keys.h"

namespace platform::keys {

// No desktop keyboard here: every key is up.
bool async_key_state(int) { return false; }

}  // namespace platform::keys
