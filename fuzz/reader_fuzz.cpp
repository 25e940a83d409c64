// Arbitrary text read as a script into slot 0, then freed.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "script/documents.h"
#include "script/reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  int n = script::read_script(text, 0, 0);
  if (n != script::document(0).step_count()) __builtin_trap();
  script::free_document(0);
  return 0;
}
