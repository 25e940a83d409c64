#include "platform/process.h"
#include "platform/win32/system_message.h"

#include <windows.h>

#include <vector>

namespace platform::process {

namespace {

std::string last_error_text() { return win32::system_message(GetLastError()); }

}  // namespace

std::string expand_environment(std::string_view text) {
  std::string in(text);
  DWORD need = ExpandEnvironmentStringsA(in.c_str(), nullptr, 0);
  if (need == 0) return in;
  std::vector<char> out(need + 1);
  DWORD n = ExpandEnvironmentStringsA(in.c_str(), out.data(), DWORD(out.size()));
  if (n == 0 || n > out.size()) return in;
  return std::string(out.data());
}

bool start_program(std::string_view command_line, std::string* error) {
  std::vector<char> line(command_line.begin(), command_line.end());
  line.push_back('\0');
  STARTUPINFOA si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  if (!CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) {
    if (error) *error = last_error_text();
    return false;
  }
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  return true;
}

}  // namespace platform::process
