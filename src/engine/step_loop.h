// The run engine's inside: the step loop, callable on any thread (the run thread, or a test).
#pragma once

#include <cstdint>

namespace engine {

struct RunOutcome {
  int index = 0;         // where the loop ended
  int last_logged = -1;  // the step whose log line was written last
  int steps_run = 0;     // step executions counted for the summary
  bool completed = false;  // the end of the table or a breakpoint was reached
};

// Runs a document's steps from start (0-based) until the end of the table, a breakpoint, a
// stop or a failure mode that stops.
RunOutcome run_steps(int document, int start);

// The run thread's argument: the document slot in the top 4 bits, the start step below.
uint32_t pack_run_argument(int document, int start);
void unpack_run_argument(uint32_t argument, int* document, int* start);

// True on a run thread that a forced stop has disowned (it must not touch the run any more).
bool run_disowned();

}  // namespace engine
