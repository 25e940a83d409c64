// The data family's parts: databases, registry and INI data, and the text, date and number
// functions. The family handler routes a step to one of them by its action name.
#pragma once

#include <string>
#include <vector>

namespace data {

int run_database_action(int slot, int index, int on_ui);  // actions/data/database.cpp
int run_registry_action(int slot, int index, int on_ui);  // actions/data/registry_actions.cpp
int run_ini_action(int slot, int index, int on_ui);       // actions/data/registry_actions.cpp
int run_text_function(int slot, int index, int on_ui);    // vars/text.cpp (text, dates, numbers)

// A copy of the current dataset of the last query, each row its column values (at most the
// first max_columns); false when there is no query result.
bool copy_dataset(size_t max_columns, std::vector<std::vector<std::string>>* rows);

}  // namespace data
