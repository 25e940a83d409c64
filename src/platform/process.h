// Other programs: starting them (and waiting for them), the system's "open" of a file, the
// running processes and ending one of them, and the privilege that lets this program end
// processes of other users.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform::process {

// Replaces each %NAME% that names an environment variable by its value.
std::string expand_environment(std::string_view text);
// Starts a command line (a program path, quoted when it holds blanks, and its arguments)
// without waiting for it. False with the system's reason when it cannot be started.
bool start_program(std::string_view command_line, std::string* error);

// ---------------------------------------------------------------- started programs

// A program this one started and may wait for; handle 0 is none. The handle is the system's
// process handle on Windows and the process id elsewhere.
struct Child {
  uintptr_t handle = 0;
  uint32_t id = 0;
};

struct StartRequest {
  std::string_view command_line;  // the program (quoted when it holds blanks) and its arguments
  std::string_view folder;        // the working folder; empty: this program's own
  bool hidden = false;            // the program's first window starts hidden, without a console
  // The line is a command for the system's command interpreter. Where commands_need_interpreter()
  // is false (Windows) this changes nothing: the line is started as any other.
  bool interpreter = false;
};

// Whether command lines for the command interpreter must be handed to it explicitly
// (/bin/sh -c) rather than being started as programs.
bool commands_need_interpreter();

// Starts a program from a command line, the first word (or quoted part) naming it. Its
// standard handles are not this program's. False with the system's reason when it could not
// be started.
bool create_process(const StartRequest& request, Child* child, std::string* error);
// Waits until the started program waits for input, at most timeout_ms. False when the time
// passed first; true when it is ready, has ended, or (where programs do not say so) at once.
bool wait_until_idle(const Child& child, uint32_t timeout_ms);
// True when the started program has ended, with its exit code.
bool has_ended(const Child& child, uint32_t* exit_code);
// Ends the started program at once (elsewhere its whole process group); true when it is gone
// or was gone already.
bool terminate(const Child& child);
// Lets go of the program: it runs on without this program keeping track of it.
void release(Child* child);

// The system's "open" of a file with parameters (a program runs, a document opens in the
// program registered for it). True when it started. Elsewhere the file is run as a program with
// the parameters as its arguments, without waiting.
bool shell_open(std::string_view file, std::string_view parameters, bool visible);
// The program registered to open a file, looked up in folder; empty when there is none (always,
// where there are no registrations).
std::string find_executable(std::string_view file, std::string_view folder);

// ---------------------------------------------------------------- running processes

struct ProcessEntry {
  std::string name;  // the executable's file name with its extension, empty when unknown
  uint32_t id = 0;
};
// How the list is made on Windows: the process-status library (only processes this program
// may open have a name) or the tool-help snapshot (every process). Elsewhere both read the
// same list.
enum class ListMethod { kStatus = 1, kSnapshot = 2 };
// Every running process; false with the system's reason when they cannot be listed. Ended
// processes that their parent has not collected yet are left out.
bool list_processes(ListMethod method, std::vector<ProcessEntry>* out, std::string* error);
// Ends a process at once (exit code 0); false with the system's reason when it cannot.
bool kill_process(uint32_t id, std::string* error);
uint32_t current_process_id();
// Processes of the system itself that no script may end: the idle and system processes of
// Windows, the first process and the kernel's threads elsewhere.
bool is_system_process(uint32_t id);
// The first top-level window of a process (its owner when it has one other than the desktop),
// 0 when it has none.
uintptr_t first_window(uint32_t id);
// The first top-level window of a process hidden, when it has one that is visible.
void hide_first_window(uint32_t id);
// Lets this program end processes of other users (the debug privilege); false where it cannot.
bool enable_debug_privilege();

// Test seam: makes the next start of a program (start_program, create_process, shell_open) fail
// as when the system refuses it (kStart), or every start until withdrawn (kEveryStart: a
// launch that tries several ways fails all of them). kNone withdraws a pending fault.
enum class Fault { kNone, kStart, kEveryStart };
void inject_fault(Fault fault);

}  // namespace platform::process
