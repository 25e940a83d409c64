#include "platform/power.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace platform::power {

bool disabled_for_tests() {
  const char* seam = std::getenv("ZELKO_NO_POWER");
  return seam && std::strcmp(seam, "1") == 0;
}

// Ending the user's session or the machine is left to the desktop's own tools here.
bool exit_windows(uint32_t flags, uintptr_t, std::string* error) {
  if (disabled_for_tests()) {
    std::fprintf(stderr, "exit_windows(%u) skipped: ZELKO_NO_POWER=1\n", unsigned(flags));
    return true;
  }
  if (error) *error = "Logging off, restarting and shutting down are not available on this system";
  return false;
}

}  // namespace platform::power
