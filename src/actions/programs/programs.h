// Programs, processes and services: starting programs and documents, commands, called scripts, processes, services, AutoRun entries and library calls.
#pragma once

#include "engine/step_call.h"

namespace actions::programs {

// The family's handler: the action is picked by its name.
int handle(const engine::StepCall& call);

}  // namespace actions::programs
