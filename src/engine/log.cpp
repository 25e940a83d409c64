// Placeholder until the run log lands.
#include "engine/log.h"

namespace engine {

void log_line(std::string_view) {}
int log_level() { return 0; }

}  // namespace engine
