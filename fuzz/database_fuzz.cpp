// What database drivers hand back, as arbitrary bytes: their messages, the values of a row
// read as text with any column type and width, and a row count field. The promises checked
// are in tests/support/database_checks.h, which the unit tests run on the seeds and findings.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "support/database_checks.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  if (checks::database_driver_data_fault(std::string_view(reinterpret_cast<const char*>(bytes), size)))
    __builtin_trap();
  return 0;
}
