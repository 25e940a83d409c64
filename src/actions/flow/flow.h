// The loops and flow family (IF blocks and conditions, loops, labels, GOTO and GOSUB, run
// repeats and the exits). Blocks are not compiled: every jump finds its partner by scanning
// the step table at run time (run/blocks.h), and the handlers steer the run only through the
// next-step override.
#pragma once

#include <string>

#include "engine/step_call.h"

namespace actions::flow {

int handle(const engine::StepCall& call);             // loops, labels, jumps, exits
int handle_conditions(const engine::StepCall& call);  // IF, ELSE, END IF

// Loop steps (loops.cpp).
// A loop-start step: enters its loop (or continues the one it started) and tests for another
// pass; a finished loop continues after its NEXT LOOP.
int run_loop_start(int document, int index);
// NEXT LOOP: counts the pass and goes back to the loop start (step 1 when there is none).
int run_next_loop(int document, int index);
// Break out of Loop: ends the innermost loop around the step.
int run_break(int document, int index);

// A file named in a step: a relative name is looked for in the script's folder first, then
// taken as it is.
std::string resolve_script_file(int document, const std::string& name);

}  // namespace actions::flow
