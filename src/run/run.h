// The state a run shares between its steps and the threads around it: the handler results,
// the step error text, the next-step override, the stop flag and key, the current window.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>

namespace run {

inline constexpr int kSuccess = 1;
inline constexpr int kFailure = 0;
inline constexpr int kStop = -1;

// The reason of the failing step (cut at 4095 bytes). Handlers set it when they return 0.
void set_step_error(std::string_view reason);
std::string step_error();
void clear_step_error();
// A failure that is not an answer: the step could not do its work at all (a feature that is
// not available, a source that cannot be read). Sets the step error text like
// set_step_error; an IF step that fails so is not taken as a false condition but goes to its
// failure mode. Cleared with the step error text.
void set_step_fault(std::string_view reason);
bool step_fault();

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

// The current window: set by "Use Window" and the steps that pick a window, for the whole
// run (0 when none). Cleared at every run start.
uintptr_t current_window();
void set_current_window(uintptr_t window);

// Unattended runs (the "-U" switch or the setting "*\Unattended"): nothing waits for a person.
// Messages go to the run log instead of boxes, the log is on at level 1 at least, and a run
// that ends badly without an exit code of the script's own ends the program with a code that
// says how (the kExit... values).
void set_unattended(bool on);
bool unattended();

inline constexpr int32_t kExitRunFailed = 1;      // a failure mode stopped the run
inline constexpr int32_t kExitNotLoaded = 2;      // the script could not be read or has no steps
inline constexpr int32_t kExitUnknownAction = 3;  // the run reached an action the program does not know
// What went wrong with the last run, for the exit code of an unattended run; 0 when nothing.
void note_run_outcome(int32_t exit_code);
int32_t run_outcome();

}  // namespace run
