// The system's journal-playback hook: while it is installed, the system takes keyboard and
// mouse input from the hook's procedure instead of from the devices.
//
// The procedure is called on the thread that installed the hook. Where there is no such hook
// (the Linux build) install() fails. Under Wine the hook installs but is never called.
#pragma once

#include <cstdint>

namespace platform::playback {

// The record the system takes from the procedure: the layout of the system's journal event.
struct JournalEvent {
  uint32_t message = 0;
  uint32_t param_l = 0;  // first parameter (key: virtual key and scan code; mouse: x)
  uint32_t param_h = 0;  // second parameter (mouse: y)
  uint32_t time = 0;     // milliseconds, as the tick count
  uintptr_t window = 0;
};

enum class Call {
  kGetNext,  // fill *event with the current event; return the milliseconds to wait first
  kSkip,     // the current event has been taken: move on to the next
};
// Returns what the system gets from the hook for that call.
using Procedure = intptr_t (*)(Call call, JournalEvent* event);

// Installs the hook with the procedure; false when the system refuses (no hook, no rights).
bool install(Procedure procedure);
// Removes it (nothing when none is installed).
void remove();
bool installed();

}  // namespace platform::playback
