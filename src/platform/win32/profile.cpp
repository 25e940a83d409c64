// Profile files on Windows: the system's private-profile functions, writing through a copy.
#include "platform/profile.h"
#include "platform/fs.h"
#include "platform/leftovers.h"

#include <windows.h>

#include <algorithm>

namespace platform::profile {

namespace {

// The functions cut at the buffer's size and report the cut by returning the size less one
// (values) or less two (lists); the buffer grows until the whole text fits or the limit.
std::string read_growing(const std::string& file, const char* section, const char* key,
                         const char* fallback, size_t max_length, DWORD cut_margin) {
  max_length = std::min<size_t>(max_length, 64 * 1024 * 1024);
  size_t size = std::min<size_t>(4096, max_length + cut_margin);
  for (;;) {
    std::string buffer(size, '\0');
    DWORD n = GetPrivateProfileStringA(section, key, fallback, buffer.data(), DWORD(size), file.c_str());
    if (size_t(n) + cut_margin < size || size >= max_length + cut_margin) {
      buffer.resize(std::min<size_t>(n, max_length));
      return buffer;
    }
    size = std::min<size_t>(size * 2, max_length + cut_margin);
  }
}

// The system's functions rewrite the file in place, so a program killed in the middle of a
// write would leave it cut short. The change is made to a copy beside the file, which then
// takes the file's place in one rename: the file is its old or its new version. A bare name,
// which the system looks for in the Windows folder, and a read-only file (which the system
// refuses) go to the system's functions as they are.
bool write_profile(const std::string& file, const char* section, const char* key, const char* value) {
  const DWORD attributes = GetFileAttributesA(file.c_str());
  const bool exists = attributes != INVALID_FILE_ATTRIBUTES;
  if (file.find_first_of("\\/") == std::string::npos || (exists && (attributes & FILE_ATTRIBUTE_READONLY)))
    return WritePrivateProfileStringA(section, key, value, file.c_str()) != 0;
  const std::string copy = leftovers::temporary_beside(file);
  bool ok = !exists || CopyFileA(file.c_str(), copy.c_str(), FALSE);
  if (ok) ok = WritePrivateProfileStringA(section, key, value, copy.c_str()) != 0;
  // Deleting from a file that is not there makes no copy, and nothing is to be put in place.
  if (ok && GetFileAttributesA(copy.c_str()) != INVALID_FILE_ATTRIBUTES)
    ok = MoveFileExA(copy.c_str(), file.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
  if (!ok) {
    const DWORD error = GetLastError();
    DeleteFileA(copy.c_str());
    SetLastError(error);
  }
  leftovers::forget_temporary(copy);
  return ok;
}

// A write that a test asked to fail: the file cannot be opened, or the disk is full.
bool write_refused() {
  if (!fs::take_fault(fs::Fault::kOpen) && !fs::take_fault(fs::Fault::kWrite)) return false;
  SetLastError(ERROR_ACCESS_DENIED);
  return true;
}

}  // namespace

std::string read_string(const std::string& file, std::string_view section, std::string_view key,
                        std::string_view fallback, size_t max_length) {
  std::string s(section), k(key), f(fallback);
  return read_growing(file, s.c_str(), k.c_str(), f.c_str(), max_length, 1);
}

bool write_string(const std::string& file, std::string_view section, std::string_view key,
                  std::string_view value) {
  if (write_refused()) return false;
  std::string s(section), k(key), v(value);
  return write_profile(file, s.c_str(), k.c_str(), v.c_str());
}

bool delete_key(const std::string& file, std::string_view section, std::string_view key) {
  if (write_refused()) return false;
  std::string s(section), k(key);
  return write_profile(file, s.c_str(), k.c_str(), nullptr);
}

bool delete_section(const std::string& file, std::string_view section) {
  if (write_refused()) return false;
  std::string s(section);
  return write_profile(file, s.c_str(), nullptr, nullptr);
}

std::vector<std::string> section_keys(const std::string& file, std::string_view section) {
  std::string s(section);
  std::string list = read_growing(file, s.c_str(), nullptr, "", 16 * 1024 * 1024, 2);
  std::vector<std::string> keys;
  for (size_t at = 0; at < list.size();) {
    size_t end = list.find('\0', at);
    if (end == std::string::npos) end = list.size();
    if (end > at) keys.emplace_back(list, at, end - at);
    at = end + 1;
  }
  return keys;
}

}  // namespace platform::profile
