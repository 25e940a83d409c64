/*
 * Looks up the system's text for an error code. The system allocates the buffer, which is freed
 * with LocalFree once its text has been copied.
 */
#include "platform/win32/system_message.h"

#include <windows.h>

namespace platform::win32 {

std::string system_message(unsigned long code) {
  char* text = nullptr;
  DWORD n = FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                               FORMAT_MESSAGE_IGNORE_INSERTS,
                           nullptr, DWORD(code), 0, reinterpret_cast<LPSTR>(&text), 0, nullptr);
  std::string out = n && text ? std::string(text, n) : "Error " + std::to_string(long(code));
  if (text) LocalFree(text);
  // System messages end in a carriage return and line feed, which callers would otherwise print.
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r' || out.back() == ' '))
    out.pop_back();
  return out;
}

}  // namespace platform::win32
