// The program's entry routine: reads the command line, loads the script, runs it and returns
// the exit code.
#pragma once

#include <string>

namespace app {

// command_line is the raw text after the program name, as the system passes it.
int run_program(const std::string& command_line, int show_code);

}  // namespace app
