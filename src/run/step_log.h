// The log lines of steps and the lines that open and close a run.
#pragma once

#include <cstdint>

namespace run {

// The step's log line, status text and run-tracking text; resets the step's run count, notes
// the step start time and empties the step error text.
void log_step(int document, int index);
uint32_t step_start_tick();

// The lines that open and close a run in the log.
void write_run_header(int document);
void write_run_summary(int document, int step_number, uint32_t elapsed_ms, int steps_run);

}  // namespace run
