// Runs live on a thread of their own: starting one, stopping it (politely or by force), and
// parking the run thread while a polled wait or a playback is under way.
#pragma once

#include <cstdint>

namespace engine {

// Starts a run of a document on the run thread; false when none was started (a run exists,
// the document is empty, or the start step lies beyond the last step).
bool start_run(int document, uintptr_t owner, int command, bool reset_repeats, int start_step,
               uint32_t delay_ms);
// Requests a stop (or ends the run at once when forced) and does the end-of-run clean-up.
void stop_run(int document, uintptr_t window, bool forced);
// True while a run thread exists.
bool run_active();
// Ends the run thread at once without the clean-up (the main window's destruction).
void terminate_run();
// Polled waits: the run thread suspends itself until the user-interface thread resumes it.
bool suspend_run_thread();
bool resume_run_thread();
// The document slot of the run that exists (or last existed).
int running_document();

}  // namespace engine
