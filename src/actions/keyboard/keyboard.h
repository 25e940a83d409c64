// The keyboard family: typing text and key tokens, pasting through the clipboard, entering
// text into a window directly, and blocking input. Key tokens (keytokens.h) are shared with
// the waits and the IF conditions.
#pragma once

#include "engine/step_call.h"

namespace actions::keyboard {

int handle(const engine::StepCall& call);

}  // namespace actions::keyboard
