// The run engine's shared state and services: the handler results, the step error text, the
// next-step override and the stop flag.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>

namespace engine {

inline constexpr int kSuccess = 1;
inline constexpr int kFailure = 0;
inline constexpr int kStop = -1;

// The reason of the failing step (cut at 4095 bytes). Handlers set it when they return 0.
void set_step_error(std::string_view reason);
std::string step_error();
void clear_step_error();

// Next-step override: -1 before each step; a handler that wants the run to continue elsewhere
// stores the 0-based index of the next step.
void set_next_step(int32_t index);
int32_t next_step();

// Stop flag: set by a stop request, tested by the step loop and by waiting handlers.
bool stop_requested();
void request_stop();
void clear_stop();

// The stop key (a virtual-key code, 19 = Pause at start), tested after every step and by the
// waits that run on the run thread. stop_key_pressed() is true when it is down or was pressed
// since the last test.
inline constexpr int kDefaultStopKey = 19;
int stop_key();
void set_stop_key(int virtual_key);
bool stop_key_pressed();

// Run commands.
inline constexpr int kCommandRun = 1029;       // from the beginning of the run state
inline constexpr int kCommandContinue = 1031;  // keeping the run state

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

// The command line's "-L" (force logging on: the next run logs at level 2) and "-F" (off).
void force_log_on();
void force_log_off();

}  // namespace engine
