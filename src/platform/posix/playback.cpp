// No journal hook here: input comes only from the devices.
#include "platform/playback.h"

namespace platform::playback {

bool install(Procedure) { return false; }
void remove() {}
bool installed() { return false; }

}  // namespace platform::playback
