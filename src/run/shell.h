// What the run engine and the actions need from the program's shell: the run mode, the exit
// code, the main window and the user-interface thread. Declared here, below the engine, and
// implemented by the application (app/shell.cpp), which owns the main window.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace shell {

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

// Runs work on the user-interface thread and returns its result, blocking the caller until
// it has run there (the main window's command 32984). Without a main window (tools and
// tests) the work runs on the caller's thread.
int run_on_ui_thread(const std::function<int()>& work);

// Timers of the main window: the forced stop (32873), the polled waits (32876-32878),
// playback (32872, 32880).
inline constexpr uint32_t kTimerForcedStop = 32873;
inline constexpr uint32_t kTimerPlaybackHook = 32872;
inline constexpr uint32_t kTimerWaitPoll = 32876;
inline constexpr uint32_t kTimerWaitMet = 32877;
inline constexpr uint32_t kTimerWaitTimeout = 32878;
inline constexpr uint32_t kTimerPlaybackEvent = 32880;
void start_timer(uint32_t id, uint32_t ms);
void stop_timer(uint32_t id);
// What the main window does when one of the wait or playback timers fires (run on the
// user-interface thread). The forced stop is the main window's own.
using TimerHandler = void (*)();
void set_timer_handler(uint32_t id, TimerHandler handler);

// Closes the main window; in the hidden mode this ends the program.
void close_main_window();

// Status texts for the numbered status parts 0-3 (shown only where a status bar exists).
void set_status(int part, const std::string& text, bool forced = false);

// The main window's class and title, and the number of main windows of that class on the
// desktop (this program's and other copies').
inline constexpr std::string_view kMainClass = "ZelkoClass";
inline constexpr std::string_view kMainTitle = "Zelko Studio";
int main_window_count();

// The output pane of a running studio, found at start-up (0 when there is none).
uintptr_t output_pane();
void set_output_pane(uintptr_t pane);

// Modeless windows whose keyboard navigation the message loop serves while they exist.
void add_dialog_window(uintptr_t window);
void remove_dialog_window(uintptr_t window);

// What the main window's destruction releases, in this order, for the parts that own it.
enum class Release {
  kPopup,           // the current popup window (only while a run thread exists)
  kTrackedProgram,  // a program the run started and still tracks (only with a run thread)
  kData,            // the database connection, the automation object, per-run buffers
  kInput,           // keyboard and mouse hooks, loop item lists, run-wide buffers
  kDrawing,         // cached drawing objects, fonts, the drag cursor
  kWindows,         // the status and load-progress windows, the expansion buffer
};
void on_main_window_destroy(Release stage, void (*release)());

}  // namespace shell
