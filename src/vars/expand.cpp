// Placeholder until expansion lands: parameters are used as they stand.
#include "vars/expand.h"

namespace vars {

std::string ExpandText(std::string_view text, int, int, uint32_t) { return std::string(text); }
int SaveStepOutput(int, int, std::string_view) { return 1; }

}  // namespace vars
