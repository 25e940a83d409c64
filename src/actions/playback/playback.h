// Playing back recorded keyboard and mouse input: the "Recording" step. Two methods: injected
// input at the recorded pace from a timer of the main window ("Hardware"), or the system's
// journal-playback hook ("Software"). Either way the step waits until the playback has
// ended, the Pause key stopped it or the run was asked to stop; a playback that ends early
// lets go of every key and button it held down.
#pragma once

#include "engine/step_call.h"

namespace actions::playback {

int play_recording(const engine::StepCall& call);

}  // namespace actions::playback
