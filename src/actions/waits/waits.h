// The wait family: delays, and waiting for a time, a key, typed text, the mouse, a window, a
// file or folder, a pixel or image, the clipboard, the screen saver, idleness or a restart.
#pragma once

#include "engine/step_call.h"

namespace actions::waits {

int handle(const engine::StepCall& call);

}  // namespace actions::waits
