#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/entry.h"

// The runner takes its command line as one text, as on Windows: the arguments are joined with
// blanks, and an argument holding a blank is put in double quotes.
int main(int argc, char** argv) {
  std::string line;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (!line.empty()) line.push_back(' ');
    if (arg.find(' ') != std::string::npos && arg.find('"') == std::string::npos)
      line += '"' + arg + '"';
    else
      line += arg;
  }
  int code = platform::entry::program_main(line, 1);
  // A run thread that a forced stop could not end may still be inside its step: the process
  // ends here without destroying the program's objects under it. Everything worth keeping
  // (log, settings, variables) is already written.
  std::fflush(nullptr);
  std::_Exit(code);
}
