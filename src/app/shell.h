// What the run engine and the actions need from the program's shell: the run mode, the exit
// code, the main window and the user-interface thread.
#pragma once

#include <cstdint>
#include <string>

namespace app {

// Run-mode flags. This program always starts with all three set (a compiled script).
inline constexpr uint32_t kLoadAtStart = 1;
inline constexpr uint32_t kRunAtStart = 2;
inline constexpr uint32_t kHidden = 4;
uint32_t run_mode();
void set_run_mode(uint32_t flags);

// The exit code; 3829 means the script set none.
inline constexpr int32_t kNoExitCode = 3829;
int32_t exit_code();
void set_exit_code(int32_t code);

// The main window's handle as an integer (0 where there is none).
uintptr_t main_window();

// Runs a family handler for a step on the user-interface thread and returns its result,
// blocking the caller until it has run (the main window's command 32984). selector: 2
// programs, 3 variables, settings and library calls, anything else messages and prompts.
int run_on_ui_thread(int selector, int slot, int index);

// Timers of the main window: the forced stop (32873), the polled waits (32876-32878),
// playback (32872, 32880).
inline constexpr uint32_t kTimerForcedStop = 32873;
void start_timer(uint32_t id, uint32_t ms);
void stop_timer(uint32_t id);

// Closes the main window; in the hidden mode this ends the program.
void close_main_window();

// Status texts for the numbered status parts 0-3 (shown only where a status bar exists).
void set_status(int part, const std::string& text, bool forced = false);

}  // namespace app
