// Looks raw-data resources up in arbitrary bytes taken for a PE file.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "script/resources.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view image(reinterpret_cast<const char*>(data), size);
  std::string found;
  for (int id : {9001, 9002, 1, 7}) {
    if (resources::find_pe_resource(image, id, &found) && found.size() > size) std::abort();
  }
  return 0;
}
