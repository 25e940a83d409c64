// Registry paths of arbitrary bytes taken apart ("HKCU\Software\Key\Value", "*\" and the
// user key, roots by every spelling) and the multi-string conversions of their data.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/fs.h"
#include "store/registry.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  registry::Path path;
  registry::parse_path(text, &path);
  std::string side = registry::side_file_path(text);
  if (!side.empty()) {  // a side file stays in the temporary folder
    const std::string folder = platform::fs::temp_folder();
    if (side.compare(0, folder.size(), folder) != 0) std::abort();
    if (side.find_first_of("\\/", folder.size()) != std::string::npos) std::abort();
  }
  std::string multi = registry::lines_to_multi_sz(text);
  if (multi.size() < 2 || multi[multi.size() - 1] != '\0') std::abort();
  registry::multi_sz_to_lines(text);
  registry::multi_sz_to_lines(multi);
  return 0;
}
