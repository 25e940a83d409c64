#include "platform/input.h"

namespace platform::input {

// No desktop keyboard to type into here.
bool send_key(int, bool, bool) { return false; }

}  // namespace platform::input
