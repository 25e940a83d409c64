// Files and paths. Paths are 8-bit texts in the system code page (Windows) or bytes (POSIX).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform::fs {

bool exists(const std::string& path);            // file or folder
bool is_directory(const std::string& path);
// Size in bytes, or -1 when the file cannot be examined.
int64_t file_size(const std::string& path);
// Reads the whole file; false (with error text from the system) when it cannot be read.
bool read_file(const std::string& path, std::string* data, std::string* error = nullptr);
bool write_file(const std::string& path, std::string_view data, std::string* error = nullptr);
bool append_file(const std::string& path, std::string_view data);
bool remove_file(const std::string& path);
// Puts the file from in the place of the file to in one step, so that a reader sees either the
// old file or the new one, never a part. Fails (and leaves both files alone) when to is a
// read-only file or the two paths are on different volumes.
bool replace_file(const std::string& from, const std::string& to, std::string* error = nullptr);
// Creates a folder and every missing folder above it; true when the folder exists afterwards.
bool create_folders(const std::string& folder);
// Full path of the running program's executable.
std::string executable_path();
// The system's temporary folder, ending with a path separator.
std::string temp_folder();
// The system's message for the last error of a file operation.
std::string last_error_text();
char separator();

// The entries of a folder whose names match a wildcard pattern ("*" any run of characters,
// "?" one character, letters without regard to case; "*.*" matches every name), without "."
// and "..", in the order the system gives them. False when the folder cannot be listed.
struct FolderEntry {
  std::string name;
  bool folder = false;
};
bool find_entries(const std::string& folder, std::string_view pattern, std::vector<FolderEntry>* out);

}  // namespace platform::fs
