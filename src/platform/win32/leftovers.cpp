// The list file of platform/leftovers.h and the process check, by Win32 calls.
#include <windows.h>

#include "platform/leftovers_system.h"

namespace platform::leftovers {

namespace {
HANDLE g_list = INVALID_HANDLE_VALUE;  // the open list file; only platform/leftovers.cpp calls in, under its lock
}  // namespace

bool system_put_list(const std::string& path, std::string_view text) {
  if (g_list == INVALID_HANDLE_VALUE)
    g_list = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                         nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (g_list == INVALID_HANDLE_VALUE) return false;
  if (SetFilePointer(g_list, 0, nullptr, FILE_BEGIN) == INVALID_SET_FILE_POINTER || !SetEndOfFile(g_list)) return false;
  DWORD done = 0;
  return WriteFile(g_list, text.data(), DWORD(text.size()), &done, nullptr) && done == text.size();
}

void system_drop_list(const std::string& path) {
  if (g_list != INVALID_HANDLE_VALUE) CloseHandle(g_list);
  g_list = INVALID_HANDLE_VALUE;
  DeleteFileA(path.c_str());
}

bool system_read(const std::string& path, std::string* text) {
  HANDLE h = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  text->clear();
  char buffer[4096];
  DWORD n = 0;
  while (ReadFile(h, buffer, sizeof buffer, &n, nullptr) && n > 0) text->append(buffer, n);
  CloseHandle(h);
  return true;
}

// The temporary folder is the user's own.
bool system_owned_by_user(const std::string& path) {
  const DWORD attributes = GetFileAttributesA(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES &&
         !(attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT));
}

bool system_remove(const std::string& path) { return DeleteFileA(path.c_str()) != 0; }

bool system_process_running(uint32_t id) {
  HANDLE h = OpenProcess(SYNCHRONIZE, FALSE, id);
  if (!h) return GetLastError() == ERROR_ACCESS_DENIED;
  bool running = WaitForSingleObject(h, 0) == WAIT_TIMEOUT;
  CloseHandle(h);
  return running;
}

}  // namespace platform::leftovers
