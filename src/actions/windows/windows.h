// The window and menu families: "Use Window" and the actions on the window a step names, and
// the menu actions. Window matching (window_match.h) is shared with the keyboard, mouse and
// wait families and the IF conditions.
#pragma once

#include "engine/step_call.h"

namespace actions::windows {

int handle(const engine::StepCall& call);        // the window actions
int handle_menus(const engine::StepCall& call);  // the menu actions

}  // namespace actions::windows
