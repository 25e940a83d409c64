// Messages, prompts, the custom dialog and popups.
#pragma once

#include "engine/step_call.h"

namespace actions::prompts {

// The family's handler: the action is picked by its name.
int handle(const engine::StepCall& call);

}  // namespace actions::prompts
