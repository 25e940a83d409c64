// Workbook files: writing a table of 100,000 cells (numbers and texts, a quarter of them with
// a format: currency, date, background, bold) to a file, and reading the table's last cell
// back from that file. On the host the same cells are also written by libxlsxwriter (which
// takes the values ready-made; ours reads them out of the table text as part of the work).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "lib/sheet/sheet.h"
#include "platform/fs.h"

#ifdef ZELKO_HAVE_XLSXWRITER
#include <xlsxwriter.h>
#endif

namespace {

constexpr int kRows = 5000;
constexpr int kColumns = 20;  // 100,000 cells

// Column kinds, by column modulo 4: a text, a whole number, a negative number, and a formatted
// cell that rotates through currency, date, background and bold.
std::string cell_text(int r, int c) {
  std::string s;
  switch (c % 4) {
    case 0: return s.append("item ").append(std::to_string(r)).append("-").append(std::to_string(c));
    case 1: return std::to_string(r * kColumns + c);
    case 2: return s.append("-").append(std::to_string(r + c));
    default:
      switch ((r + c / 4) % 4) {
        case 0: return s.append("$").append(std::to_string(r)).append(",").append(std::to_string(100 + c)).append(".50");
        case 1: return std::to_string(1 + r % 12) + "/" + std::to_string(1 + c) + "/2009";
        case 2: return "paid bgcolor=yellow";
        default: return "total font-style=bold";
      }
  }
}

const std::string& table() {
  static const std::string text = [] {
    std::string s;
    for (int r = 0; r < kRows; ++r) {
      for (int c = 0; c < kColumns; ++c) {
        if (c) s += '\t';
        s += cell_text(r, c);
      }
      s += "\r\n";
    }
    return s;
  }();
  return text;
}

std::string bench_path(const char* name) { return platform::fs::temp_folder() + name; }

void BM_SheetWrite(benchmark::State& state) {
  const std::string path = bench_path("zelko_sheet_bench.xls");
  std::string error;
  for (auto _ : state) {
    int rows = sheet::write_table(path, table(), {"\r\n", "\t", ""}, {}, &error);
    if (rows == 0) state.SkipWithError(error.c_str());
  }
  state.counters["cells"] = kRows * kColumns;
  state.counters["bytes"] = double(platform::fs::file_size(path));
}
BENCHMARK(BM_SheetWrite)->Unit(benchmark::kMillisecond);

void BM_SheetReadLastCell(benchmark::State& state) {
  const std::string path = bench_path("zelko_sheet_bench_read.xls");
  std::string error;
  if (!sheet::write_table(path, table(), {"\r\n", "\t", ""}, {}, &error)) state.SkipWithError(error.c_str());
  sheet::CellValue value;
  for (auto _ : state) {
    if (!sheet::read_cell(path, 1, kColumns, kRows, &value, &error)) state.SkipWithError(error.c_str());
    benchmark::DoNotOptimize(value.text.data());
  }
  if (value.text != "total" && value.text != "paid") state.SkipWithError("the last cell read back wrong");
}
BENCHMARK(BM_SheetReadLastCell)->Unit(benchmark::kMillisecond);

#ifdef ZELKO_HAVE_XLSXWRITER
void BM_XlsxwriterWrite(benchmark::State& state) {
  const std::string path = bench_path("zelko_sheet_bench.xlsx");
  for (auto _ : state) {
    lxw_workbook* book = workbook_new(path.c_str());
    lxw_worksheet* sheet = workbook_add_worksheet(book, nullptr);
    lxw_format* currency = workbook_add_format(book);
    format_set_num_format(currency, "\"$\"#,##0.00_);[Red]\\(\"$\"#,##0.00\\)");
    lxw_format* date = workbook_add_format(book);
    format_set_num_format(date, "d\\-mmm\\-yy");
    lxw_format* yellow = workbook_add_format(book);
    format_set_bg_color(yellow, LXW_COLOR_YELLOW);
    lxw_format* bold = workbook_add_format(book);
    format_set_bold(bold);
    for (int r = 0; r < kRows; ++r) {
      for (int c = 0; c < kColumns; ++c) {
        switch (c % 4) {
          case 0: worksheet_write_string(sheet, r, c, cell_text(r, c).c_str(), nullptr); break;
          case 1: worksheet_write_number(sheet, r, c, r * kColumns + c, nullptr); break;
          case 2: worksheet_write_number(sheet, r, c, -(r + c), nullptr); break;
          default:
            switch ((r + c / 4) % 4) {
              case 0: worksheet_write_number(sheet, r, c, r * 1000 + 100 + c + 0.5, currency); break;
              case 1: worksheet_write_number(sheet, r, c, 39814 + r % 12 * 30 + c, date); break;
              case 2: worksheet_write_string(sheet, r, c, "paid", yellow); break;
              default: worksheet_write_string(sheet, r, c, "total", bold); break;
            }
        }
      }
    }
    if (workbook_close(book) != LXW_NO_ERROR) state.SkipWithError("libxlsxwriter could not write");
  }
  state.counters["cells"] = kRows * kColumns;
  state.counters["bytes"] = double(platform::fs::file_size(path));
}
BENCHMARK(BM_XlsxwriterWrite)->Unit(benchmark::kMillisecond);
#endif

}  // namespace

BENCHMARK_MAIN();
