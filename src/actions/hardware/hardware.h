// The machine: processor, memory, video, storage and system details, sound, display settings, the screen saver, and recording playback.
#pragma once

#include "engine/step_call.h"

namespace actions::hardware {

// The family's handler: the action is picked by its name.
int handle(const engine::StepCall& call);

}  // namespace actions::hardware
