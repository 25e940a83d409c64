// Programs here are ELF files without resources; other modules are read as files by the
// caller, which parses them itself.
#include "platform/module.h"

namespace platform::module {

Lookup own_resource(int, std::string* data) {
  data->clear();
  return Lookup::kMissing;
}

Lookup file_resource(const std::string&, int, std::string* data, std::string*) {
  data->clear();
  return Lookup::kUnsupported;
}

}  // namespace platform::module
