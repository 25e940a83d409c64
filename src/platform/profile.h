// Profile (".ini") files: "[section]" lines followed by "key=value" lines. Section and key
// names compare without regard to case; values are read without surrounding blanks and
// without one pair of matching surrounding quotes. Writing creates the file and the section
// when missing and keeps every other line where it was.
//
// Windows: the system's profile functions (a file name without a folder then means the
// Windows folder). Elsewhere: a small implementation of our own with the same behaviour for
// these operations; CR LF and LF line ends are both read.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace platform::profile {

// The value of key in section, or fallback when there is none; at most max_length characters.
std::string read_string(const std::string& file, std::string_view section, std::string_view key,
                        std::string_view fallback = {}, size_t max_length = 65535);
bool write_string(const std::string& file, std::string_view section, std::string_view key,
                  std::string_view value);
bool delete_key(const std::string& file, std::string_view section, std::string_view key);
// Removes the section with all its keys.
bool delete_section(const std::string& file, std::string_view section);
// The key names of a section in file order; empty when the section is missing or empty.
std::vector<std::string> section_keys(const std::string& file, std::string_view section);

}  // namespace platform::profile
