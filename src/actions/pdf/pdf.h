// PDF documents written from text.
#pragma once

#include "engine/step_call.h"

namespace actions::pdf {

// The family's handler: the action is picked by its name.
int handle(const engine::StepCall& call);

}  // namespace actions::pdf
