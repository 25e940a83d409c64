/*
 * Keeps the result of the last query as the one current dataset and turns a dataset into delimited
 * text. Queries replace it through set_current_dataset, the connection drops it, and copy_dataset
 * hands its rows out as copies cut to a column count.
 */
#include "actions/database/dataset.h"

#include <algorithm>
#include <memory>

namespace actions::database {

namespace {

// Written and read by the run thread only; dropped at the end of the program.
std::unique_ptr<Dataset>& current() {
  static std::unique_ptr<Dataset> data;
  return data;
}

// Every row, the names row included, ends with the row separator, so the text ends with one too.
void append_row(std::string& out, const std::vector<std::string>& values, std::string_view column_separator,
                std::string_view row_separator) {
  for (size_t c = 0; c < values.size(); ++c) {
    if (c) out += column_separator;
    out += values[c];
  }
  out += row_separator;
}

}  // namespace

// Example: columns of widths 12 and 40 give 12 + 1 + 40 + 1 = 54.
long long Dataset::row_size() const {
  long long size = 0;
  for (const Column& c : columns) size += c.width + 1;
  return size;
}

std::string result_text(const Dataset& data, bool with_names, std::string_view column_separator,
                        std::string_view row_separator) {
  std::string out;
  if (with_names) {
    std::vector<std::string> names;
    for (const Column& c : data.columns) names.push_back(c.name);
    append_row(out, names, column_separator, row_separator);
  }
  for (const auto& row : data.rows) append_row(out, row, column_separator, row_separator);
  return out;
}

const Dataset* current_dataset() { return current().get(); }

void set_current_dataset(Dataset data) { current() = std::make_unique<Dataset>(std::move(data)); }

void drop_current_dataset() { current().reset(); }

bool copy_dataset(size_t max_columns, std::vector<std::vector<std::string>>* rows) {
  rows->clear();
  const Dataset* data = current_dataset();
  if (!data) return false;
  for (const auto& row : data->rows)
    rows->emplace_back(row.begin(), row.begin() + std::ptrdiff_t(std::min(max_columns, row.size())));
  return true;
}

}  // namespace actions::database
