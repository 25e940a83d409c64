// The current dataset: the rows of the last query, which the dataset loop walks.
#pragma once

#include <string>
#include <vector>

namespace actions::database {

// Whether datasets exist in this program; false with the reason where they do not.
bool dataset_available(std::string* reason);

// A copy of the current dataset of the last query, each row its column values (at most the
// first max_columns); false when there is no query result.
bool copy_dataset(size_t max_columns, std::vector<std::vector<std::string>>* rows);

}  // namespace actions::database
