#include "app/program.h"

namespace app {

int run_program(const std::string&, int) { return 0; }

}  // namespace app
