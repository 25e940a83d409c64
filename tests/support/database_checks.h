// What the database rules promise about data a driver hands back, checked on arbitrary bytes:
// messages without their bracketed prefix and within their width, tidied values within their
// column, error texts within their cut, passwords that decode to what was coded, a row of
// values back as text. Shared by fuzz/database_fuzz.cpp and the unit tests, which replay the
// fuzzer's seeds and findings (tests/fixtures/fuzz/database).
//
// Input layout: byte 0 picks a column type (as a signed byte, modulo 100), bytes 1 and 2 a
// width (byte 1 × 8 + byte 2 mod 8), the rest is the text; byte 0x1F splits it into a row's
// values.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "actions/database/dataset.h"
#include "actions/database/rules.h"

namespace checks {

// nullptr when every promise holds, else which one broke.
inline const char* database_driver_data_fault(std::string_view bytes) {
  using namespace actions::database;
  if (bytes.size() < 4) return nullptr;
  const int type = int(int8_t(bytes[0])) % 100;
  const int width = int(uint8_t(bytes[1])) * 8 + uint8_t(bytes[2]) % 8;
  const std::string_view text = bytes.substr(3);

  const std::string message = driver_message(text);
  if (message.size() > kDriverMessageWidth) return "driver message longer than its width";
  if (text.substr(0, kDriverMessageWidth).find(']') != std::string_view::npos) {
    if (message.find(']') != std::string::npos) return "driver message keeps a bracket";
    if (!message.empty() && message.front() == ' ') return "driver message starts with a blank";
  }

  const std::string value = tidy_value(std::string(text), type, width);
  if (value.size() > text.size()) return "tidied value grew";
  if (!value.empty() && value.back() == ' ' && value.size() != size_t(width))
    return "tidied value ends in a blank";

  if (step_error_text(text).size() > 2047) return "step error longer than 2,047";

  // Code 7 is coded as a line feed, which is kept as it is: that one character cannot come back.
  if (text.find('\x07') == std::string_view::npos && decode_password(encode_password(text)) != text)
    return "password does not decode to what was coded";
  (void)max_rows(text);
  const int kind = driver_kind(text);
  if (kind < 0 || kind > 2) return "driver kind out of range";
  if (column_entry(text, type, width, true).substr(0, text.size()) != text) return "column entry lost its name";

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
  if (joined.size() < 4 || joined.compare(joined.size() - 2, 2, "\r\n") != 0) return "result text not ended by a row separator";
  return nullptr;
}

}  // namespace checks
