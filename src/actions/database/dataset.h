// The current dataset: the rows of the last query, which the dataset loop walks and the query
// step can hand over as text.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace actions::database {

struct Column {
  std::string name;  // at most 63 characters
  int type = 0;      // the SQL type code the driver reports
  int width = 0;     // the widest value kept (see column_width)
};

struct Dataset {
  std::vector<Column> columns;
  std::vector<std::vector<std::string>> rows;  // each row one value per column

  // The width of a row: each column's width + 1.
  long long row_size() const;
};

// The query result as text: with names, the column names joined by the column separator and
// ended by the row separator; then each row's values the same way.
std::string result_text(const Dataset& data, bool with_names, std::string_view column_separator,
                        std::string_view row_separator);

// The current dataset: set by each query, emptied by a query that fails, dropped with the
// connection. nullptr when there is none.
const Dataset* current_dataset();
void set_current_dataset(Dataset data);
void drop_current_dataset();

// A copy of the current dataset's rows, each with the values of at most its first
// max_columns columns; false when there is no query result.
bool copy_dataset(size_t max_columns, std::vector<std::vector<std::string>>* rows);

}  // namespace actions::database
