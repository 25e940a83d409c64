#include "platform/input.h"

#include <windows.h>

namespace platform::input {

bool send_key(int virtual_key, bool up, bool extended) {
  DWORD flags = (up ? KEYEVENTF_KEYUP : 0) | (extended ? KEYEVENTF_EXTENDEDKEY : 0);
  keybd_event(BYTE(virtual_key), 0, flags, 0);
  return true;
}

}  // namespace platform::input
