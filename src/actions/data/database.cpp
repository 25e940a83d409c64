// Database actions. Not built yet: every step succeeds without effect.
#include "actions/data/data.h"

namespace data {

int run_database_action(int, int, int) { return 1; }

bool copy_dataset(size_t, std::vector<std::vector<std::string>>* rows) {
  rows->clear();
  return false;
}

}  // namespace data
