// Serial ports: sending and receiving.
#pragma once

#include "engine/step_call.h"

namespace actions::serial {

// The family's handler: the action is picked by its name.
int handle(const engine::StepCall& call);

}  // namespace actions::serial
