// Paths as the Linux system takes them.
#pragma once

#include <string>

namespace platform::fs {

// Scripts name files the Windows way: on Linux a backslash in a path is a folder separator
// too, so that a script runs unchanged on both systems (a name holding a backslash cannot be
// reached). Every path handed to the system goes through this.
std::string os_path(const std::string& path);

}  // namespace platform::fs
