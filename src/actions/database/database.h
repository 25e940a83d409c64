// Databases: queries, columns, tables and data sources.
#pragma once

#include "engine/step_call.h"

namespace actions::database {

// The family's handler: the action is picked by its name.
int handle(const engine::StepCall& call);

}  // namespace actions::database
