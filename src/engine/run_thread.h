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
// Polled waits and playback: the run thread parks until the user-interface thread wakes it.
// The run thread is not suspended by the system: it waits for a wake-up signal, and a wake-up
// given before the park is kept for it, so none is lost however the two threads are
// scheduled. A park ends after ms milliseconds at the latest (false then), so that the caller
// can look at its own condition again; several wake-ups before a park count as one.
bool suspend_run_thread(uint32_t ms);
void resume_run_thread();
// The document slot of the run that exists (or last existed).
int running_document();

}  // namespace engine
