// Looks embedded package files up in arbitrary bytes taken for a compiled script.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "script/packed.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view image(reinterpret_cast<const char*>(data), size);
  auto read_at = [image](uint64_t offset, size_t n, std::string* out) {
    // Written as n > size - offset so that offset + n cannot overflow: with a 10-byte image,
    // offset 8 and n 4 fail because 4 > 2.
    if (offset > image.size() || n > image.size() - offset) return false;
    out->assign(image.substr(size_t(offset), n));
    return true;
  };
  std::string found;
  // Every listed id must then be found, and never larger than the image.
  for (int id : packed::package_file_ids(size, read_at)) {
    if (!packed::find_package_file(size, read_at, id, &found) || found.size() > size) std::abort();
  }
  // Id 1 is also looked up whether listed or not, with the result ignored.
  packed::find_package_file(size, read_at, 1, &found);
  return 0;
}
