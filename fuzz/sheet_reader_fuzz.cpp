// Arbitrary bytes read as a workbook file: a few cells of the first two sheets. Each read
// ends with a value or a reason, and a text never exceeds a cell's width.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "lib/sheet/sheet.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view file(reinterpret_cast<const char*>(data), size);
  static const int kCells[][3] = {{1, 1, 1}, {1, 2, 3}, {1, 256, 300}, {2, 1, 1}};
  for (const auto& c : kCells) {
    sheet::CellValue value;
    std::string error;
    bool ok = sheet::read_cell_from(file, c[0], c[1], c[2], &value, &error);
    if (!ok && error.empty()) __builtin_trap();
    if (value.text.size() > sheet::kTextWidth) __builtin_trap();
  }
  return 0;
}
