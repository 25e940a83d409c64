// The system side of platform/leftovers.h: the list file and whether a process still runs.
// The calls go to the system directly, past the test seam of platform/fs.h, so that keeping
// the list never takes a failure a test meant for a step.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace platform::leftovers {

// Puts text in place of the whole content of this program's list file, made at path on the
// first call: the file is emptied, then written, so that a program killed part way leaves a
// beginning of the list, never a mixture of two.
bool system_put_list(const std::string& path, std::string_view text);
// Closes this program's list file and removes it.
void system_drop_list(const std::string& path);
bool system_read(const std::string& path, std::string* text);
// True when the file at path is a plain file of the user this program runs as (not a link,
// and not another user's); always true where each user has a temporary folder of their own.
bool system_owned_by_user(const std::string& path);
bool system_remove(const std::string& path);
// True while a process with this id runs (or cannot be told apart from one that does).
bool system_process_running(uint32_t id);

}  // namespace platform::leftovers
