// Starting other programs.
#pragma once

#include <string>
#include <string_view>

namespace platform::process {

// Replaces each %NAME% that names an environment variable by its value.
std::string expand_environment(std::string_view text);
// Starts a command line (a program path, quoted when it holds blanks, and its arguments)
// without waiting for it. False with the system's reason when it cannot be started.
bool start_program(std::string_view command_line, std::string* error);

}  // namespace platform::process
