#include "platform/fs.h"
#include "platform/win32/system_message.h"

#include <windows.h>

namespace platform::fs {

namespace {
thread_local DWORD g_last_error = 0;

void remember_error(std::string* error) {
  g_last_error = GetLastError();
  if (error) *error = win32::system_message(g_last_error);
}
}  // namespace

bool exists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

bool is_directory(const std::string& path) {
  DWORD a = GetFileAttributesA(path.c_str());
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

int64_t file_size(const std::string& path) {
  WIN32_FILE_ATTRIBUTE_DATA d;
  if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &d)) {
    g_last_error = GetLastError();
    return -1;
  }
  return (int64_t(d.nFileSizeHigh) << 32) | d.nFileSizeLow;
}

bool read_file(const std::string& path, std::string* data, std::string* error) {
  HANDLE h = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    remember_error(error);
    return false;
  }
  data->clear();
  char buf[65536];
  DWORD n = 0;
  bool ok = true;
  for (;;) {
    if (!ReadFile(h, buf, sizeof buf, &n, nullptr)) {
      remember_error(error);
      ok = false;
      break;
    }
    if (n == 0) break;
    data->append(buf, n);
  }
  CloseHandle(h);
  return ok;
}

static bool put(const std::string& path, std::string_view data, DWORD disposition, bool append,
                std::string* error) {
  HANDLE h = CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, disposition,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    remember_error(error);
    return false;
  }
  if (append) SetFilePointer(h, 0, nullptr, FILE_END);
  DWORD done = 0;
  bool ok = data.empty() || (WriteFile(h, data.data(), DWORD(data.size()), &done, nullptr) &&
                             done == data.size());
  if (!ok) remember_error(error);
  CloseHandle(h);
  return ok;
}

bool write_file(const std::string& path, std::string_view data, std::string* error) {
  return put(path, data, CREATE_ALWAYS, false, error);
}

bool append_file(const std::string& path, std::string_view data) {
  return put(path, data, OPEN_ALWAYS, true, nullptr);
}

bool remove_file(const std::string& path) {
  if (DeleteFileA(path.c_str())) return true;
  g_last_error = GetLastError();
  return false;
}

bool replace_file(const std::string& from, const std::string& to, std::string* error) {
  // Windows refuses to replace a read-only file; say so before asking, as not every
  // implementation of the call checks.
  const DWORD attributes = GetFileAttributesA(to.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY)) {
    SetLastError(ERROR_ACCESS_DENIED);
    remember_error(error);
    return false;
  }
  if (MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) return true;
  remember_error(error);
  return false;
}

bool create_folders(const std::string& folder) {
  std::string f = folder;
  while (f.size() > 1 && (f.back() == '\\' || f.back() == '/')) f.pop_back();
  if (f.empty()) return false;
  if (is_directory(f)) return true;
  size_t cut = f.find_last_of("\\/");
  // A drive ("C:") or the root of a share ends the climb.
  if (cut != std::string::npos && cut > 0 && !(cut == 2 && f[1] == ':') && !create_folders(f.substr(0, cut)))
    return false;
  if (CreateDirectoryA(f.c_str(), nullptr)) return true;
  g_last_error = GetLastError();
  return g_last_error == ERROR_ALREADY_EXISTS && is_directory(f);
}

std::string executable_path() {
  char buf[MAX_PATH + 1];
  DWORD n = GetModuleFileNameA(nullptr, buf, sizeof buf);
  return std::string(buf, n);
}

std::string temp_folder() {
  char buf[MAX_PATH + 1];
  DWORD n = GetTempPathA(sizeof buf, buf);
  std::string dir(buf, n);
  if (dir.empty() || dir.back() != '\\') dir.push_back('\\');
  return dir;
}

std::string last_error_text() { return win32::system_message(g_last_error); }

char separator() { return '\\'; }

bool find_entries(const std::string& folder, std::string_view pattern, std::vector<FolderEntry>* out) {
  out->clear();
  std::string mask = folder;
  if (!mask.empty() && mask.back() != '\\' && mask.back() != '/') mask.push_back('\\');
  mask.append(pattern);
  WIN32_FIND_DATAA found;
  HANDLE h = FindFirstFileA(mask.c_str(), &found);
  if (h == INVALID_HANDLE_VALUE) {
    g_last_error = GetLastError();
    // A folder without a match is still a folder that could be listed.
    return g_last_error == ERROR_FILE_NOT_FOUND || g_last_error == ERROR_NO_MORE_FILES;
  }
  do {
    std::string_view name = found.cFileName;
    if (name == "." || name == "..") continue;
    out->push_back({std::string(name), (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0});
  } while (FindNextFileA(h, &found));
  FindClose(h);
  return true;
}

}  // namespace platform::fs
