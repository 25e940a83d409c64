// Placeholder until registry access lands.
#include "app/registry.h"

namespace registry {

uint32_t test(std::string_view) { return 0; }
// Empties *data before failing, so a caller that ignores the result still sees the empty text the
// header promises.
bool read(std::string_view, std::string* data, size_t) {
  data->clear();
  return false;
}
uint32_t write(std::string_view, ValueType, std::string_view) { return 0; }
bool remove(std::string_view) { return false; }
ValueType last_type() { return kNone; }
int count(std::string_view, int) { return 0; }
// Clears *name and returns 0, which means there is no n-th entry, so enumeration loops end at
// once.
int enumerate(std::string_view, int, int, std::string* name) {
  name->clear();
  return 0;
}

void delete_unreferenced_side_files() {}

}  // namespace registry
