// "Wait for Restart": the entry under the user's Run key that starts the script again at this
// step when Windows starts next, and its removal once the script has been started so.
#pragma once

#include <string>
#include <string_view>

#include "engine/step_call.h"

namespace actions::waits {

// The registry path of a script's entry: the user's Run key, the value named by the script
// file's name and extension.
std::string restart_entry_path(std::string_view script_path);
// The command the entry starts: the program in double quotes; "-r" and the script in double
// quotes when the program is the runner itself ("Zelko.exe") or the script is a ".ZKM" file;
// then "-s" and the step's number (1-based).
std::string restart_command(std::string_view program_path, std::string_view script_path, int step_number);

// Writes the step's entry (replacing one that is there).
void write_restart_entry(const engine::StepCall& call);
void remove_restart_entry(const engine::StepCall& call);

int wait_for_restart(const engine::StepCall& call);

}  // namespace actions::waits
