// Registry values and keys, and INI file data.
#pragma once

#include "engine/step_call.h"

namespace actions::registry {

// The family's handler: the action is picked by its name.
int handle(const engine::StepCall& call);

}  // namespace actions::registry
