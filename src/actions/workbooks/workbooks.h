// Workbooks: creating, opening, saving and closing them, and their cells.
#pragma once

#include "engine/step_call.h"

namespace actions::workbooks {

// The family's handler: the action is picked by its name.
int handle(const engine::StepCall& call);

}  // namespace actions::workbooks
