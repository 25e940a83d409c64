// The handler of each action family, chosen by the family number fixed when the script was
// read. The engine names no handler: the actions layer installs one per family at start-up
// (actions/families.cpp).
#pragma once

#include "engine/step_call.h"

namespace engine {

inline constexpr int kFamilies = 16;

// Installs the handler of a family 1 to 16.
void install_family_handler(int family, Handler handler);
// The handler of a family; nullptr outside 1 to 16 or when none is installed.
Handler family_handler(int family);
// Replaces a family's handler for a while (tests); nullptr puts the installed one back.
void replace_family_handler(int family, Handler handler);

// Runs a step through its family's handler on the calling thread. A family without a
// handler fails the step.
int dispatch_step(int slot, int index, const script::Step& step);

}  // namespace engine
