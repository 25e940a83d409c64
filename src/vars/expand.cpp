// Placeholder until expansion lands: parameters are used as they stand.
#include "vars/expand.h"

namespace vars {

std::string ExpandText(std::string_view text, int, int, uint32_t) { return std::string(text); }
std::string ExpandInto(std::string_view text, int document, int step_index, size_t capacity) {
  std::string out = ExpandText(text, document, step_index, 0);
  if (capacity > 0 && out.size() > capacity - 1) out.resize(capacity - 1);
  return out;
}

}  // namespace vars
