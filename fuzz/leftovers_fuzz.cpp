// Reads the list a killed program leaves in the temporary folder (platform/leftovers.h): every
// entry comes from a whole line, paths hold no line break, keys are 1-255, buttons 1-7.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/leftovers.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  for (const platform::leftovers::Entry& entry : platform::leftovers::read_list(text)) {
    switch (entry.kind) {
      case 'T':
        if (entry.path.find('\n') != std::string::npos) std::abort();
        break;
      case 'K':
        if (entry.virtual_key < 1 || entry.virtual_key > 255) std::abort();
        break;
      case 'B':
        if (entry.buttons < 1 || entry.buttons > 7) std::abort();
        break;
      default:
        std::abort();
    }
  }
  return 0;
}
