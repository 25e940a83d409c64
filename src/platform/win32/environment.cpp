/*
 * Reads, sets and removes environment variables of this process, and broadcasts to top-level
 * windows that the environment changed.
 */
#include "platform/environment.h"
#include "platform/win32/system_message.h"

#include <string>

#include <windows.h>

namespace platform::environment {

bool set_variable(std::string_view name, std::string_view value, std::string* error) {
  std::string n(name), v(value);
  // An empty value removes the variable rather than setting it to empty.
  if (SetEnvironmentVariableA(n.c_str(), v.empty() ? nullptr : v.c_str())) return true;
  DWORD code = GetLastError();
  // Removing a variable that is not set is no failure.
  if (v.empty() && code == ERROR_ENVVAR_NOT_FOUND) return true;
  if (error) *error = win32::system_message(code);
  return false;
}

bool get_variable(std::string_view name, std::string* value) {
  value->clear();
  std::string n(name);
  DWORD size = GetEnvironmentVariableA(n.c_str(), nullptr, 0);
  // The size includes the terminator, so only a failed call returns 0.
  if (size == 0) return GetLastError() != ERROR_ENVVAR_NOT_FOUND;
  std::string buffer(size, '\0');
  DWORD got = GetEnvironmentVariableA(n.c_str(), buffer.data(), size);
  // A value that grew between the two calls is reported as a failure.
  if (got >= size) return false;
  buffer.resize(got);
  *value = std::move(buffer);
  return true;
}

void announce_change() {
  DWORD_PTR result = 0;
  // Each window may take up to 5 s to answer; hung windows are skipped.
  SendMessageTimeoutA(HWND_BROADCAST, WM_WININICHANGE, 0,
                      reinterpret_cast<LPARAM>("Environment"), SMTO_ABORTIFHUNG, 5000, &result);
}

}  // namespace platform::environment
