// The system family: variables, run settings, the log and output pane, the clipboard, screen
// capture, ending the session and library calls.
#pragma once

#include "engine/step_call.h"

namespace actions::system {

int handle(const engine::StepCall& call);

}  // namespace actions::system
