// The window inspector where there is no desktop: no window is ever found and the inspector's
// window cannot be shown; the dump mode's output still reaches the terminal.
#include "platform/spy.h"

#include <cstdio>

namespace platform::spy {

bool facts_at(int32_t, int32_t, Facts*) { return false; }

int run_inspector(const Describe&) {
  std::fputs("zelko-spy: the window inspector needs a Windows desktop\n", stderr);
  return 1;
}

bool write_out(std::string_view text) {
  return std::fwrite(text.data(), 1, text.size(), stdout) == text.size() && std::fflush(stdout) == 0;
}

}  // namespace platform::spy
