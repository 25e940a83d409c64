// A text table turned into cells: rows and cells cut at their separators, the attribute
// words of each cell taken out of its text, and the rest read as a number, a date or a text.
#include <algorithm>
#include <array>
#include <cstdint>
#include <charconv>
#include <new>

#include "base/str.h"
#include "lib/sheet/sheet.h"

namespace sheet {

namespace {

bool fail(std::string* error, std::string text) {
  if (error) *error = std::move(text);
  return false;
}

struct Colour {
  std::string_view name;
  int index;
};

constexpr Colour kBackgroundColours[] = {
    {"black", 8},     {"white", 9},    {"red", 10},     {"lime", 11},   {"blue", 12},
    {"yellow", 13},   {"pink", 14},    {"magenta", 14}, {"fuchsia", 14}, {"cyan", 15},
    {"aqua", 15},     {"maroon", 16},  {"green", 17},   {"navy", 18},   {"olive", 19},
    {"purple", 20},   {"teal", 21},    {"silver", 22},  {"gray", 23}};

constexpr Colour kTextColours[] = {{"black", 0}, {"white", 1}, {"red", 2},    {"green", 3},
                                   {"blue", 4},  {"yellow", 5}, {"pink", 6},  {"cyan", 7}};

int colour_index(std::string_view name, const Colour* table, size_t count) {
  for (size_t i = 0; i < count; ++i)
    if (str::iequals(table[i].name, name)) return table[i].index;
  return -1;
}

// The attribute words, in the order a text is tested for them at each position.
enum class Key { kAlign, kBorder, kWidth, kFontSize, kFontStyle, kFont, kBackground, kColour };
struct KeyWord {
  std::string_view word;
  Key key;
};
constexpr KeyWord kKeyWords[] = {
    {"align=", Key::kAlign},          {"border=", Key::kBorder},  {"width=", Key::kWidth},
    {"font-size=", Key::kFontSize},   {"font-style=", Key::kFontStyle}, {"font=", Key::kFont},
    {"bgcolor=", Key::kBackground},   {"color=", Key::kColour}};

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

bool whole_number(std::string_view s, int limit, int* out) {
  if (s.empty() || s.size() > 9 || s.find_first_not_of("0123456789") != std::string_view::npos) return false;
  int v = 0;
  std::from_chars(s.data(), s.data() + s.size(), v);
  if (v > limit) return false;
  *out = v;
  return true;
}

// "bold", "italic", "underlined" (or "underline") and "strike" in any combination, joined by
// anything that is not a letter.
bool font_style_bits(std::string_view s, unsigned* bits) {
  static const struct {
    std::string_view word;
    unsigned bit;
  } kWords[] = {{"underlined", kUnderlined}, {"underline", kUnderlined}, {"italic", kItalic},
                {"strike", kStruckOut},      {"bold", kBold}};
  unsigned found = 0;
  size_t i = 0;
  while (i < s.size()) {
    char c = str::lower(s[i]);
    if (c < 'a' || c > 'z') {
      ++i;
      continue;
    }
    size_t before = i;
    for (const auto& w : kWords) {
      if (str::istarts_with(s.substr(i), w.word)) {
        found |= w.bit;
        i += w.word.size();
        break;
      }
    }
    if (i == before) return false;
  }
  if (!found) return false;
  *bits = found;
  return true;
}

// One cell's attributes as they are taken out of its text.
struct Attributes {
  bool any = false;
  int alignment = 0;
  unsigned sides = 0;
  int border_style = 0;
  int width = 0;
  std::string font_name;
  int font_size = 0;
  unsigned font_style = 0;
  int font_colour = 0;
  int background = 0;
};

bool apply(Key key, std::string_view word, std::string_view value, Attributes* a, std::string* error) {
  auto malformed = [&] { return fail(error, "malformed attribute \"" + std::string(word) + std::string(value) + "\""); };
  switch (key) {
    case Key::kAlign:
      if (str::iequals(value, "center")) a->alignment = kAlignCentre;
      else if (str::iequals(value, "right")) a->alignment = kAlignRight;
      else if (str::iequals(value, "left")) a->alignment = kAlignLeft;
      else return malformed();
      return true;
    case Key::kBorder:
      if (!value.empty() && (value.size() != 1 || value[0] < '1' || value[0] > '3')) return malformed();
      a->sides = kBorderAll;
      a->border_style = value.empty() ? 0 : value[0] - '0';
      return true;
    case Key::kWidth: {
      int v = 0;
      bool negative = !value.empty() && value[0] == '-';
      if (!whole_number(value.substr(negative ? 1 : 0), 1000000, &v)) return malformed();
      a->width = negative ? 0 : v;  // a negative width counts as none
      return true;
    }
    case Key::kFont:
      if (value.empty()) return malformed();
      a->font_name.assign(str::cut(value, kFontNameWidth));
      for (char& c : a->font_name)
        if (c == '-' || c == '_') c = ' ';
      return true;
    case Key::kFontSize:
      if (!whole_number(value, kMaxFontSize, &a->font_size))
        return fail(error, "font size \"" + std::string(value) + "\" is not a whole number from 0 to 409");
      return true;
    case Key::kFontStyle:
      if (!font_style_bits(value, &a->font_style)) return malformed();
      return true;
    case Key::kBackground:
      a->background = colour_index(value, kBackgroundColours, std::size(kBackgroundColours));
      if (a->background < 0) return fail(error, "unknown colour \"" + std::string(value) + "\" in \"bgcolor=\"");
      return true;
    case Key::kColour: {
      int index = colour_index(value, kTextColours, std::size(kTextColours));
      if (index < 0) index = colour_index(value, kBackgroundColours, std::size(kBackgroundColours));
      if (index < 0) return fail(error, "unknown colour \"" + std::string(value) + "\" in \"color=\"");
      a->font_colour = index;
      return true;
    }
  }
  return true;
}

// Takes every attribute word (with its value, which runs to the next blank) out of the text;
// the rest goes to *rest, trimmed when any attribute was found. Every word ends in "=", so
// only the "=" signs are looked at, each against the words that may end there (the longer
// first, so "bgcolor=" is not taken for "color=").
bool take_attributes(std::string_view text, Attributes* a, std::string* rest, std::string* error) {
  rest->clear();
  size_t copied = 0, from = 0;
  for (size_t eq; (eq = text.find('=', from)) != std::string_view::npos;) {
    from = eq + 1;
    const KeyWord* hit = nullptr;
    for (const KeyWord& k : kKeyWords) {
      size_t start = eq + 1 - k.word.size();
      if (eq + 1 >= k.word.size() && start >= copied && text.compare(start, k.word.size(), k.word) == 0 &&
          (!hit || k.word.size() > hit->word.size()))
        hit = &k;
    }
    if (!hit) continue;
    const size_t start = eq + 1 - hit->word.size();
    size_t end = eq + 1;
    while (end < text.size() && !is_blank(text[end])) ++end;
    if (!apply(hit->key, hit->word, text.substr(eq + 1, end - eq - 1), a, error)) return false;
    rest->append(text.substr(copied, start - copied));
    a->any = true;
    copied = from = end;
  }
  rest->append(text.substr(copied));
  if (a->any) *rest = std::string(str::trim(*rest));
  return true;
}

// What a cell text is made of, found in one pass over a table of character classes.
enum CharClass : uint8_t {
  kDigit = 1,
  kEquals = 2,
  kDollar = 4,
  kPoint = 8,
  kSlash = 16,
  kNumberChar = 32,  // one of "0123456789.-+, $"
  kDateChar = 64,    // a digit or "/"
};

constexpr std::array<uint8_t, 256> kClasses = [] {
  std::array<uint8_t, 256> t{};
  for (int c = '0'; c <= '9'; ++c) t[c] = kDigit | kNumberChar | kDateChar;
  t['='] = kEquals;
  t['$'] = kDollar | kNumberChar;
  t['.'] = kPoint | kNumberChar;
  t['/'] = kSlash | kDateChar;
  t['-'] = t['+'] = t[','] = t[' '] = kNumberChar;
  return t;
}();

struct Look {
  bool equals = false, digit = false, dollar = false, point = false;
  bool number_chars = true;  // only "0123456789.-+, $"
  bool date_chars = true;    // only digits and "/"
  int slashes = 0;
};

Look look_at(std::string_view text) {
  uint8_t any = 0, all = 0xFF;
  for (size_t i = 0; i < text.size(); ++i) {
    const uint8_t m = kClasses[uint8_t(text[i])];
    any |= m;
    all &= m;
    // Neither a number nor a date: only an "=" still matters.
    if (!(all & (kNumberChar | kDateChar))) {
      if (text.find('=', i) != std::string_view::npos) any |= kEquals;
      break;
    }
  }
  Look k;
  k.equals = any & kEquals;
  k.digit = any & kDigit;
  k.dollar = any & kDollar;
  k.point = any & kPoint;
  k.number_chars = all & kNumberChar;
  k.date_chars = all & kDateChar;
  if (k.date_chars && (any & kSlash)) k.slashes = int(std::count(text.begin(), text.end(), '/'));
  return k;
}

// The value of the text left after the attributes: a number (with the format its look asks
// for), a date, or a text. A number or date text that cannot be read stays a text.
void read_value(std::string_view text, const Look& k, const Hooks& hooks, CellFields* cell) {
  cell->text = text;
  if (!k.digit) return;
  double value = 0;
  if (k.number_chars && (k.point || !k.dollar)) {
    // With "$" and "." a currency amount; without "$", a "." asks for two decimals.
    std::string_view format = k.dollar ? kCurrencyFormat : k.point ? kTwoDecimalsFormat : std::string_view();
    if (!(hooks.number ? hooks.number(text, &value) : default_number_value(text, &value))) return;
    cell->text = {};
    cell->number = value;
    cell->number_format = format;
    return;
  }
  if (k.date_chars && k.slashes == 2) {
    std::string_view date = str::cut(text, kDateTextWidth);
    if (!(hooks.date ? hooks.date(date, &value) : default_date_serial(date, &value))) return;
    cell->text = {};
    cell->number = value;
    cell->number_format = kDateFormat;
  }
}

std::string_view row_separator(std::string_view table, std::string_view given) {
  if (!given.empty()) return str::cut(given, kSeparatorWidth);
  for (std::string_view s : {"\r\n", "\n", "\r"})
    if (table.find(s) != std::string_view::npos) return s;
  return "\r\n";
}

std::string_view column_separator(std::string_view table, std::string_view given) {
  if (!given.empty()) return str::cut(given, kSeparatorWidth);
  if (table.find('\t') != std::string_view::npos) return "\t";
  if (table.find(',') != std::string_view::npos) return ",";
  return "|";
}

bool add_table_cell(Workbook* book, int row, int column, std::string_view text, std::string_view default_font,
                    std::string* error) {
  CellFields cell;
  cell.row = row;
  cell.column = column;
  Look look = look_at(text);
  Attributes a;
  std::string rest;
  if (look.equals) {
    if (!take_attributes(text, &a, &rest, error)) {
      *error = "Cell " + cell_name(column + 1, row + 1) + ": " + *error;
      return false;
    }
    if (a.any) {
      // A cell whose text was all attributes is a formatted empty cell.
      text = rest.empty() ? std::string_view(" ") : std::string_view(rest);
      look = look_at(text);
    }
  }
  if (a.any) {
    cell.alignment = a.alignment;
    cell.border_sides = a.sides;
    cell.border_style = a.border_style;
    cell.width = a.width;
    cell.background = a.background;
    cell.font_size = a.font_size;
    cell.font_style = a.font_style;
    cell.font_colour = a.font_colour;
    cell.font_name = a.font_name;
    if (a.font_name.empty() && (a.font_size || a.font_style || a.font_colour))
      cell.font_name = default_font.empty() ? std::string_view("Arial") : default_font;
  }
  read_value(text, look, book->hooks(), &cell);
  return book->add_cell(cell, error);
}

}  // namespace

bool add_table(Workbook* book, std::string_view table, const TableOptions& options, std::string* error, int* rows) {
  const std::string_view row_sep = row_separator(table, options.row_separator);
  const std::string_view col_sep = column_separator(table, options.column_separator);
  const std::string_view default_font = str::cut(options.default_font, kFontNameWidth);
  // At most one cell per separator (a million at first: a table of empty cells must not claim
  // memory for cells it never writes), and no more text than the table holds.
  const size_t separators = 1 + size_t(std::count(table.begin(), table.end(), col_sep[0])) +
                            size_t(std::count(table.begin(), table.end(), row_sep[0]));
  book->reserve(book->cell_count() + std::min<size_t>(separators, 1 << 20), table.size());
  int row = 0;
  size_t at = 0;
  for (;; ++row) {
    size_t row_end = table.find(row_sep, at);
    std::string_view line = table.substr(at, row_end == std::string_view::npos ? std::string_view::npos : row_end - at);
    int column = 0;
    size_t cell_at = 0;
    for (;; ++column) {
      size_t cell_end = line.find(col_sep, cell_at);
      std::string_view text = line.substr(cell_at, cell_end == std::string_view::npos ? std::string_view::npos : cell_end - cell_at);
      if (!text.empty() && !add_table_cell(book, row, column, text, default_font, error)) return false;
      if (cell_end == std::string_view::npos) break;
      cell_at = cell_end + col_sep.size();
    }
    if (row_end == std::string_view::npos) break;
    at = row_end + row_sep.size();
  }
  if (rows) *rows = row + 1;
  return true;
}

int write_table(const std::string& path, std::string_view table, const TableOptions& options, const Hooks& hooks,
                std::string* error) {
  if (path.empty()) return fail(error, "No workbook name provided");
  if (table.empty()) return fail(error, "No table data provided");
  try {
    Workbook book(hooks);
    int rows = 0;
    if (!add_table(&book, table, options, error, &rows)) return 0;
    if (!book.write(path, error)) return 0;
    return rows + 2;
  } catch (const std::bad_alloc&) {
    return fail(error, "Insufficient memory available");
  }
}

}  // namespace sheet
