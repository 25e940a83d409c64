// Worksheet files: a writer of single-sheet workbooks in the old binary record format that
// every spreadsheet program still opens (the third edition of the record set, one stream of
// records, no container), built from a text table with a small attribute language per cell,
// and a reader that fetches one cell from a stored workbook file of that or a later edition.
//
// OS-independent apart from the file calls of platform/fs. What the library cannot know by
// itself (how a number text or a date text is read, the screen font's character width, where
// notes go) comes in through Hooks, so the program wires its own rules and the tests theirs.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace sheet {

// Limits of the file format and of the writer's tables.
inline constexpr int kMaxColumns = 256;      // columns A to IV
inline constexpr int kMaxRows = 16384;       // the last row the format can address
inline constexpr size_t kMaxFormats = 64;    // cell formats beside the sixteen defaults
inline constexpr size_t kFontSlots = 63;     // fonts beside the four built-in ones
inline constexpr int kFirstCustomFont = 5;   // a font in slot j has index j + 5 (4 is never used)
inline constexpr size_t kTextWidth = 255;    // characters of a text cell
inline constexpr size_t kDateTextWidth = 31;
inline constexpr size_t kNumberFormatWidth = 63;
inline constexpr size_t kFontNameWidth = 63;
inline constexpr size_t kSeparatorWidth = 30;
inline constexpr size_t kMaxFormulaTokens = 64;
inline constexpr int kMaxFontSize = 409;     // points
inline constexpr int kMaxWidthChars = 255;   // a column is at most this many characters wide

inline constexpr int kDefaultFontSize = 10;
inline constexpr int kDefaultFontColour = 0x7FFF;  // the system's text colour
inline constexpr int kDefaultBorderStyle = 1;
inline constexpr int kDefaultBorderColour = 24;
inline constexpr int kDefaultCharWidth = 7;        // pixels, when no screen font is known

enum Alignment : int { kAlignGeneral = 0, kAlignLeft = 1, kAlignCentre = 2, kAlignRight = 3 };
enum BorderSide : unsigned {
  kBorderLeft = 0x08,
  kBorderRight = 0x10,
  kBorderTop = 0x20,
  kBorderBottom = 0x40,
  kBorderAll = 0x78,
};
enum FontStyle : unsigned { kBold = 1, kItalic = 2, kUnderlined = 4, kStruckOut = 8 };

// The built-in number formats, written in this order; a cell format refers to one by position.
inline constexpr std::array<std::string_view, 37> kBuiltinFormats = {
    "General", "0", "0.00", "#,##0", "#,##0.00",
    "\"$\"#,##0_);\\(\"$\"#,##0\\)", "\"$\"#,##0_);[Red]\\(\"$\"#,##0\\)",
    "\"$\"#,##0.00_);\\(\"$\"#,##0.00\\)", "\"$\"#,##0.00_);[Red]\\(\"$\"#,##0.00\\)",
    "0%", "0.00%", "0.00E+00", "#\\ ?/?", "m/d/yyyy", "d\\-mmm\\-yy", "d\\-mmm", "mmm\\-yy",
    "h:mm\\ AM/PM", "h:mm:ss\\ AM/PM", "h:mm", "h:mm:ss", "m/d/yyyy\\ h:mm",
    "#,##0_);\\(#,##0\\)", "#,##0_);[Red]\\(#,##0\\)", "#,##0.00_);\\(#,##0.00\\)",
    "#,##0.00_);[Red]\\(#,##0.00\\)", "##0.0E+0", "mm:ss", "@", "mmmm dd, yyyy", "mmmm dd",
    "dddd", "yyyy-mm-dd", "0.0", "0.000", "0.0000", "#,##0.0"};
inline constexpr std::string_view kCurrencyFormat = kBuiltinFormats[8];
inline constexpr std::string_view kTwoDecimalsFormat = kBuiltinFormats[2];
inline constexpr std::string_view kDateFormat = kBuiltinFormats[14];

// What the program supplies. Every member may be left empty; the library then uses its own
// plain rules (default_number_value, default_date_serial, a 7-pixel character, no notes).
struct Hooks {
  // The value of a number text such as "$1,234.50" or "-2.5"; false when it is none.
  std::function<bool(std::string_view text, double* value)> number;
  // The date serial (1 = 1900-01-01) of a date text such as "12/25/2009"; false when none.
  std::function<bool(std::string_view text, double* serial)> date;
  // Notes for the run log, each a whole line such as "    Adding Custom FONT: ...".
  std::function<void(std::string_view line)> note;
  // The average character width of the screen font, in pixels (column widths are whole
  // characters of it).
  int char_width = kDefaultCharWidth;
};

// Plain readings used when a hook is empty. Numbers: "$" and "," dropped, blanks trimmed, an
// optional sign, digits with an optional fraction. Dates: month/day/year, or year/month/day
// when the first number has three or more digits; years of one or two digits are 1950-2049.
bool default_number_value(std::string_view text, double* value);
bool default_date_serial(std::string_view text, double* serial);
// The serial of a calendar date, counting 1900-02-29 as the spreadsheets do; false outside
// 1900-01-01 to 9999-12-31 or for a day the month lacks.
bool date_serial(int year, int month, int day, double* serial);

// Everything one cell may carry; zero and empty mean "not given".
struct CellFields {
  int row = 0;         // 0-based
  int column = 0;      // 0-based
  std::string_view text;
  double number = 0;
  std::string_view date_text;      // read through Hooks::date when the file is written
  std::string_view number_format;  // one of kBuiltinFormats
  int width = 0;                   // column width in pixels; 0 or less: none
  int alignment = kAlignGeneral;
  int background = 0;              // palette index of a solid fill
  unsigned border_sides = 0;       // BorderSide bits
  int border_style = 0;            // 0: kDefaultBorderStyle
  int border_colour = 0;           // 0: kDefaultBorderColour
  std::string_view font_name;
  int font_size = 0;               // points; 0: kDefaultFontSize
  int font_colour = 0;             // palette index; 0: kDefaultFontColour
  unsigned font_style = 0;         // FontStyle bits
};

// The cell, font and format tables of one worksheet being built.
class Workbook {
 public:
  explicit Workbook(Hooks hooks = {});
  ~Workbook();
  Workbook(const Workbook&) = delete;
  Workbook& operator=(const Workbook&) = delete;

  // Adds a cell. False with a reason when the cell lies outside the sheet, a table is full,
  // a date cannot be read or a value is out of range; the tables are then unchanged.
  bool add_cell(const CellFields& cell, std::string* error);
  // The whole file as bytes.
  std::string encode() const;
  // Writes the file (its folder made when missing) through a temporary file beside it that
  // replaces the old file only once it is complete, then empties the tables (also on failure).
  bool write(const std::string& path, std::string* error);
  void clear();

  // Room for this many cells and bytes of text, to spare the tables growing step by step.
  void reserve(size_t cells, size_t text_bytes);

  size_t cell_count() const;
  size_t format_count() const;
  size_t font_count() const;
  const Hooks& hooks() const;

  struct Tables;  // defined where the records are written

 private:
  Tables* t_;
};

// How a table text is cut into rows and cells; empty fields choose by the text.
struct TableOptions {
  std::string_view row_separator;     // else the first of CR LF, LF, CR in the text, else CR LF
  std::string_view column_separator;  // else tab when present, else "," when present, else "|"
  std::string_view default_font;      // for a font size, style or colour without a name
};

// Adds every cell of a table text to the workbook. False with a reason on the first cell that
// cannot be added (the workbook then holds the cells before it). *rows receives the count of
// rows the text holds.
bool add_table(Workbook* book, std::string_view table, const TableOptions& options, std::string* error,
               int* rows = nullptr);
// Builds a worksheet from a table text and writes it: the count of rows + 2 on success, 0 with
// a reason on failure (no file name, an empty table, a cell that cannot be added, a file that
// cannot be written). A failed build leaves any earlier file of that name as it was.
int write_table(const std::string& path, std::string_view table, const TableOptions& options,
                const Hooks& hooks, std::string* error);

// One cell read back.
struct CellValue {
  bool is_text = false;
  std::string text;  // at most kTextWidth characters
  double number = 0;
};

// Reads the cell at a 1-based column and row from the nth worksheet (1 = first) of a workbook
// file, of this writer's edition or a later one, bare or inside a compound document. False
// with a reason when the file cannot be read, is damaged, or holds no such sheet or cell.
bool read_cell(const std::string& path, int sheet, int column, int row, CellValue* out, std::string* error);
bool read_cell_from(std::string_view file, int sheet, int column, int row, CellValue* out, std::string* error);

// "B12" gives column 2 and row 12: one or two letters (A = 1, AA = 27, case ignored), then the
// row's digits, nothing else. False for anything else (a sheet name, a range, a zero row).
bool parse_cell_reference(std::string_view ref, int* column, int* row);
// "B12" for column 2, row 12 (1-based), for messages.
std::string cell_name(int column, int row);

}  // namespace sheet
