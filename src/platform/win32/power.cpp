#include "platform/power.h"
#include "platform/win32/system_message.h"

#include <cstdio>
#include <string>
#include <vector>

#include <windows.h>

namespace platform::power {

namespace {

bool is_nt() {
  OSVERSIONINFOA info = {};
  info.dwOSVersionInfoSize = sizeof(info);
  if (!GetVersionExA(&info)) return true;
  return info.dwPlatformId == VER_PLATFORM_WIN32_NT;
}

void enable_shutdown_privilege() {
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &token)) return;
  TOKEN_PRIVILEGES privileges = {};
  if (LookupPrivilegeValueA(nullptr, "SeShutdownPrivilege", &privileges.Privileges[0].Luid)) {
    privileges.PrivilegeCount = 1;
    privileges.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
    AdjustTokenPrivileges(token, FALSE, &privileges, 0, nullptr, nullptr);
  }
  CloseHandle(token);
}

BOOL CALLBACK collect_window(HWND window, LPARAM list) {
  if (IsWindowVisible(window) && !GetWindow(window, GW_OWNER))
    reinterpret_cast<std::vector<HWND>*>(list)->push_back(window);
  return TRUE;
}

// Asks each visible application window but our own to close and gives it 250 ms to go.
void close_other_windows(uintptr_t own_window) {
  std::vector<HWND> windows;
  EnumWindows(collect_window, reinterpret_cast<LPARAM>(&windows));
  HWND own = reinterpret_cast<HWND>(own_window);
  HWND desktop = GetDesktopWindow(), shell = GetShellWindow();
  for (HWND w : windows) {
    if (w == own || w == desktop || w == shell || !IsWindow(w)) continue;
    PostMessageA(w, WM_CLOSE, 0, 0);
    for (int waited = 0; waited < 250 && IsWindow(w); waited += 25) Sleep(25);
  }
}

}  // namespace

// Read from the process environment itself: the C runtime's copy misses changes made after
// start-up, and a test that sets the variable must never end the session.
bool disabled_for_tests() {
  char seam[4] = {};
  DWORD n = GetEnvironmentVariableA("ZELKO_NO_POWER", seam, sizeof seam);
  return n == 1 && seam[0] == '1';
}

bool exit_windows(uint32_t flags, uintptr_t own_window, std::string* error) {
  if (disabled_for_tests()) {
    std::fprintf(stderr, "exit_windows(%u) skipped: ZELKO_NO_POWER=1\n", unsigned(flags));
    return true;
  }
  bool nt = is_nt();
  if (nt) enable_shutdown_privilege();
  if (flags & kForce) {
    close_other_windows(own_window);
    flags &= ~kForce;
  }
  if (ExitWindowsEx(flags, 0)) return true;
  if (error) *error = win32::system_message(GetLastError());
  return false;
}

}  // namespace platform::power
