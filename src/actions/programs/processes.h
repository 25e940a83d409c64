// Running processes: the process query (find, end or count the processes a text names) and the
// list that the IF Process condition and the process loop see.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/process.h"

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

enum class Operation { kFind = 1, kKill = 2, kCount = 3 };

struct QueryAnswer {
  // kFind: the first matching process's id (0: none); kKill: 1 when one was ended, else 0;
  // kCount: how many processes match.
  int32_t result = 0;
  // kFind by name with want_window: the first match that has a top-level window, and that
  // window (0 when no match has one).
  uintptr_t window = 0;
  // kKill: why a matching process was not ended (the system's own processes, this program
  // named by its id, the system refusing); empty when none matched.
  std::string refusal;
  std::string error;  // the processes could not be listed
  size_t matched = 0;  // how many processes match (process 0 of Windows is one too)
};

// The query is trimmed of blanks and quotes. Matching by name ignores letter case. Ending a
// process never touches the system's own processes, nor this program when the query is its
// id; by name this program comes after every other match, so it ends only when it is the one
// process of that name.
QueryAnswer process_query(std::string_view query, Operation operation, platform::process::ListMethod method,
                          bool want_window = false);

}  // namespace actions::programs
