// Databases: queries, columns, tables and data sources. Not built yet: every action fails with a step error that says so.
#include "actions/database/database.h"
#include "actions/database/dataset.h"

namespace actions::database {

namespace {

constexpr engine::ActionRow kActions[] = {
    {"Execute SQL Query", engine::not_available_yet},
    {"Get Columns", engine::not_available_yet},
    {"Get Tables", engine::not_available_yet},
    {"Get Data Sources", engine::not_available_yet},
    {"Open Data Administrator", engine::not_available_yet},
};

}  // namespace

int handle(const engine::StepCall& call) {
  return engine::dispatch_by_name(call, kActions, engine::not_available_yet);
}

}  // namespace actions::database

namespace actions::database {

bool dataset_available(std::string* reason) {
  *reason = "Datasets are not available yet: 'Execute SQL Query' is not built";
  return false;
}

bool copy_dataset(size_t, std::vector<std::vector<std::string>>* rows) {
  rows->clear();
  return false;
}

}  // namespace actions::database
