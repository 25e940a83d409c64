// The launcher: starts a command line with several fallbacks, visible or hidden, and waits for
// the program's end when asked. While it waits, the program is the run's *running child*,
// which the end-of-run clean-up ends when a stopped run leaves it behind.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace actions::programs {

// Launch results besides the program's exit code: no method could start the command, or the
// program was still running when the wait limit passed.
inline constexpr int32_t kNotStarted = -12349;
inline constexpr int32_t kStillRunning = -12348;

struct LaunchRequest {
  std::string_view command;
  bool visible = true;
  // 0: do not wait (the result is 1); negative: wait without a limit; positive: at most that
  // many milliseconds.
  int32_t wait_ms = 0;
  // A command for the command interpreter (where commands go to it explicitly).
  bool interpreter = false;
  std::string_view script_path;  // the running script, for the file search order
};

// Starts the command: the program's exit code when it waited, else 1; kNotStarted or
// kStillRunning. A command that nothing could start is noted in the run log.
int32_t launch(const LaunchRequest& request);

// The step error for a command that could not be started.
std::string not_started_reason(std::string_view command);

// The program named by a command line: its first quoted part, or the whole line.
std::string_view program_of(std::string_view command);

// The program registered to open files of an extension (".txt"): the command of the class's
// "open" verb with environment variables expanded, quotes removed and cut before its first
// "%"; empty when none. "MAIL" gives the default mail program.
std::string associated_program(std::string_view extension, std::string_view file);

}  // namespace actions::programs
