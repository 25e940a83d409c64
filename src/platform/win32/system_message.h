// The system's text for an error code, shared by the Windows platform files.
#pragma once

#include <string>

namespace platform::win32 {

// The message the system has for code, without its line end; "Error N" when it has none.
std::string system_message(unsigned long code);

}  // namespace platform::win32
