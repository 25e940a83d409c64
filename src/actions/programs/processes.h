// Running processes, as the IF Process condition and the process loop see them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace actions::programs {

struct ProcessEntry {
  std::string name;  // executable file name
  uint32_t id = 0;
};
// Running processes; false where they cannot be listed (with the reason in error).
bool list_processes(std::vector<ProcessEntry>* out, std::string* error);
// A process query: all digits is a process id, else a program path whose file name is
// compared. False with the reason in error where processes cannot be listed.
bool process_running(std::string_view query, bool* running, std::string* error);

}  // namespace actions::programs
