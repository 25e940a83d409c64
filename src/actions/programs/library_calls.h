// Library calls made by steps ("Windows API", "Call DLL Function"): the call text expanded so
// that output variables stay output variables.
#pragma once

#include <string>
#include <string_view>

#include "engine/step_call.h"

namespace actions::programs {

// Expands a call text of the step. An argument "%name" that the function only writes into
// (GetCursorPos( %pos ), the text of GetWindowTextA ...) is kept as the output variable even
// when a variable of that name exists, so that calling again in a loop updates it; every other
// "%name" of an existing variable gives its value, as in any other field.
std::string expand_call_text(const engine::StepCall& call, std::string_view text);

// Start-up wiring (app/program.cpp and the unit tests' main): the call interpreter gets the
// formula evaluator, the variable store and the run log; the expansion of step parameters gets
// the Windows constant names.
void wire_library_calls();

}  // namespace actions::programs
