// Process queries. Not built yet: listing fails with a reason that says so.
#include "actions/programs/processes.h"

namespace actions::programs {

namespace {
constexpr std::string_view kNotYet = "Listing processes is not available yet";
}  // namespace

bool list_processes(std::vector<ProcessEntry>* out, std::string* error) {
  out->clear();
  *error = kNotYet;
  return false;
}

bool process_running(std::string_view, bool* running, std::string* error) {
  *running = false;
  *error = kNotYet;
  return false;
}

}  // namespace actions::programs
