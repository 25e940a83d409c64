// Arbitrary text built into a worksheet as a table. A table that is accepted must give a file
// the reader reads without finding damage, whatever the cells held.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "lib/sheet/sheet.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view table(reinterpret_cast<const char*>(data), size);
  sheet::Workbook book;
  std::string error;
  if (!sheet::add_table(&book, table, {}, &error)) {
    if (error.empty()) __builtin_trap();
    return 0;
  }
  const std::string file = book.encode();
  for (int row : {1, 2}) {
    sheet::CellValue value;
    error.clear();
    if (!sheet::read_cell_from(file, 1, 1, row, &value, &error) && error.find("is empty") == std::string::npos)
      __builtin_trap();
  }
  return 0;
}
