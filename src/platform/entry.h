// The program's entry. Each platform's main (win32/main.cpp, posix/main.cpp) turns the
// system's start-up arguments into one command-line text and calls program_main, which the
// application defines; the platform layer never names the application.
#pragma once

#include <string>

namespace platform::entry {

// Defined by the program: runs it with its command line (without the program's own name)
// and the window show code the system asked for; returns the process exit code.
int program_main(const std::string& command_line, int show_code);

// Defined by the window inspector (zelko-spy), whose own main calls it the same way.
int spy_main(const std::string& command_line);

}  // namespace platform::entry
