// What database drivers hand back, as arbitrary bytes: their messages, the values of a row
// read as text with any column type and width, and a row count field. Checks the promises of
// each rule: messages without their bracketed prefix and within their width, tidied values
// within their column, error texts within their cut, passwords that decode to what was coded.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "actions/database/dataset.h"
#include "actions/database/rules.h"

namespace {

void check(bool ok) {
  if (!ok) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  using namespace actions::database;
  if (size < 4) return 0;
  // The first bytes choose a column type and width; the rest is the text.
  const int type = int(int8_t(bytes[0])) % 100;
  const int width = int(bytes[1]) * 8 + bytes[2] % 8;
  const std::string_view text(reinterpret_cast<const char*>(bytes) + 3, size - 3);

  const std::string message = driver_message(text);
  check(message.size() <= kDriverMessageWidth);
  if (text.substr(0, kDriverMessageWidth).find(']') != std::string_view::npos) {
    check(message.find(']') == std::string::npos);
    check(message.empty() || message.front() != ' ');
  }

  const std::string value = tidy_value(std::string(text), type, width);
  check(value.size() <= text.size());
  check(value.empty() || value.back() != ' ' || value.size() == size_t(width));

  const std::string error = step_error_text(text);
  check(error.size() <= 2047);

  // Code 7 is coded as a line feed, which is kept as it is: that one character cannot come back.
  if (text.find('\x07') == std::string_view::npos) check(decode_password(encode_password(text)) == text);
  (void)max_rows(text);
  (void)driver_kind(text);
  check(column_entry(text, type, width, true).substr(0, text.size()) == text);

  // A row of values split at byte 0x1F, as a one-row dataset, back as text.
  Dataset data;
  std::vector<std::string> row;
  size_t from = 0;
  for (;;) {
    const size_t at = text.find('\x1F', from);
    row.emplace_back(text.substr(from, at == std::string_view::npos ? std::string_view::npos : at - from));
    data.columns.push_back(Column{"c" + std::to_string(row.size()), type, width});
    if (at == std::string_view::npos || row.size() >= kMaxColumns) break;
    from = at + 1;
  }
  data.rows.push_back(row);
  const std::string joined = result_text(data, true, ", ", "\r\n");
  check(joined.size() >= 4);
  check(joined.compare(joined.size() - 2, 2, "\r\n") == 0);
  return 0;
}
