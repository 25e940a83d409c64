// The writer's tables (cells, cell formats, fonts, column widths) and the records written from
// them: file header, fonts, number formats, cell formats, column widths, cells, end of file.
#include <algorithm>
#include <charconv>
#include <functional>
#include <cstring>
#include <memory>
#include <new>

#include "base/str.h"
#include "lib/sheet/bytes.h"
#include "lib/sheet/sheet.h"
#include "platform/clock.h"
#include "platform/fs.h"
#include "platform/leftovers.h"

namespace sheet {

namespace {

using bytes::put16;
using bytes::put8;
using bytes::put_double;

enum class Kind : uint8_t { kNumber, kText, kFormula, kBlank };

struct Cell {
  uint16_t row = 0, column = 0;
  uint16_t format = 0;  // 1-based position in the format table, 0 for none
  Kind kind = Kind::kNumber;
  uint32_t at = 0, size = 0;  // the text or the formula's tokens, in Tables::heap
  double number = 0;
};

struct Font {
  std::string name;
  int size = kDefaultFontSize;
  int colour = kDefaultFontColour;
  unsigned style = 0;
  bool operator==(const Font&) const = default;
};

struct Format {
  int alignment = 0;
  int background = 0;
  unsigned sides = 0;
  int border_style = kDefaultBorderStyle;
  int border_colour = kDefaultBorderColour;
  int font = 0;
  int number_format = -1;  // position in kBuiltinFormats, -1 for none
  bool operator==(const Format&) const = default;
};

// Record types.
constexpr unsigned kBofRecord = 0x0209;
constexpr unsigned kFontRecord = 0x0231;
constexpr unsigned kFormatRecord = 0x001E;
constexpr unsigned kXfRecord = 0x0243;
constexpr unsigned kColInfoRecord = 0x007D;
constexpr unsigned kBlankRecord = 0x0201;
constexpr unsigned kNumberRecord = 0x0203;
constexpr unsigned kLabelRecord = 0x0204;
constexpr unsigned kFormulaRecord = 0x0206;
constexpr unsigned kEofRecord = 0x000A;

constexpr int kDefaultXfs = 16;
constexpr int kNoWidth = -1;

bool fail(std::string* error, std::string text) {
  if (error) *error = std::move(text);
  return false;
}

int builtin_format_index(std::string_view text) {
  for (size_t i = 0; i < kBuiltinFormats.size(); ++i)
    if (kBuiltinFormats[i] == text) return int(i);
  return -1;
}

// ---------------------------------------------------------------- formulas

bool is_operator(char c) { return std::string_view("!&*+-/<=>^").find(c) != std::string_view::npos; }

unsigned operator_token(char c) {
  switch (c) {
    case '+': return 0x03;
    case '-': return 0x04;
    case '*': return 0x05;
    case '/': return 0x06;
    case '^': return 0x07;
    case '&': return 0x08;
    case '<': return 0x09;
    case '=': return 0x0B;
    case '>': return 0x0D;
    default: return 0x0E;  // "!"
  }
}

bool all_digits(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

// A reference such as B12, $B$12, B$12: one or two letters and a row, each part absolute when
// a "$" stands before it.
bool put_reference(std::string_view s, std::string* tokens) {
  size_t i = 0;
  bool column_absolute = i < s.size() && s[i] == '$';
  if (column_absolute) ++i;
  int column = 0;
  size_t letters = 0;
  // Letters past the second are only counted: the reference is refused, and a long run of them
  // would overflow the column number.
  for (; i < s.size() && s[i] >= 'A' && s[i] <= 'Z'; ++i, ++letters)
    if (letters < 2) column = column * 26 + (s[i] - 'A' + 1);
  if (letters == 0 || letters > 2 || column > kMaxColumns) return false;
  bool row_absolute = i < s.size() && s[i] == '$';
  if (row_absolute) ++i;
  std::string_view digits = s.substr(i);
  if (!all_digits(digits) || digits.size() > 5) return false;
  int row = 0;
  std::from_chars(digits.data(), digits.data() + digits.size(), row);
  if (row < 1 || row > kMaxRows) return false;
  unsigned word = unsigned(row - 1);
  if (!row_absolute) word |= 0x8000;
  if (!column_absolute) word |= 0x4000;
  put8(*tokens, (row_absolute || column_absolute) ? 0x64 : 0x44);
  put16(*tokens, word);
  put8(*tokens, unsigned(column - 1));
  return true;
}

bool put_operand(std::string_view s, std::string* tokens) {
  if (all_digits(s)) {
    double v = 0;
    std::from_chars(s.data(), s.data() + s.size(), v);
    if (v <= 65535) {
      put8(*tokens, 0x1E);
      put16(*tokens, unsigned(v));
    } else {
      put8(*tokens, 0x1F);
      put_double(*tokens, v);
    }
    return true;
  }
  if (!s.empty() && s.find_first_not_of("0123456789.") == std::string_view::npos) {
    double v = 0;
    auto r = std::from_chars(s.data(), s.data() + s.size(), v, std::chars_format::fixed);
    if (r.ec != std::errc() || r.ptr != s.data() + s.size()) return false;
    put8(*tokens, 0x1F);
    put_double(*tokens, v);
    return true;
  }
  return put_reference(s, tokens);
}

// The tokens of a formula text such as "=A1+B1*2", evaluated strictly from left to right:
// each operator follows the operand after it. Every operation but the last is closed in
// parentheses, which computes nothing but makes readers that rebuild the formula as text
// ("(A1+B1)*2") keep that order instead of their own precedence. False for a text this
// cannot express (an empty operand, an unknown name, too many tokens); such a text is
// written as a text.
bool compile_formula(std::string_view text, std::string* tokens) {
  constexpr unsigned kParentheses = 0x15;
  std::string body;
  for (char c : text.substr(1))
    if (c != ' ') body.push_back(str::upper(c));
  tokens->clear();
  size_t count = 0, at = 0;
  char pending = 0;
  for (;;) {
    size_t end = at;
    while (end < body.size() && !is_operator(body[end])) ++end;
    if (!put_operand(std::string_view(body).substr(at, end - at), tokens)) return false;
    ++count;
    if (pending) {
      put8(*tokens, operator_token(pending));
      ++count;
    }
    if (end == body.size()) break;
    if (pending) put8(*tokens, kParentheses);
    pending = body[end];
    at = end + 1;
  }
  return count <= kMaxFormulaTokens;
}

}  // namespace

// ---------------------------------------------------------------- tables

struct Workbook::Tables {
  Hooks hooks;
  std::vector<Cell> cells;
  std::string heap;
  std::vector<Format> formats;
  std::vector<Font> fonts;
  std::array<int, kMaxColumns> widths;  // in 1/256 of a character, kNoWidth for none

  void clear() {
    cells.clear();
    heap.clear();
    formats.clear();
    fonts.clear();
    widths.fill(kNoWidth);
  }

  // 1-3 for a built-in font, slot + 5 for a custom one, 0 when not in the table.
  int find_font(const Font& f) const {
    if (f.name == "Arial" && f.size == kDefaultFontSize && f.colour == kDefaultFontColour) {
      if (f.style == kBold) return 1;
      if (f.style == kItalic) return 2;
      if (f.style == kUnderlined) return 3;
    }
    for (size_t i = 0; i < fonts.size(); ++i)
      if (fonts[i] == f) return int(i) + kFirstCustomFont;
    return 0;
  }

  int find_format(const Format& f) const {
    for (size_t i = 0; i < formats.size(); ++i)
      if (formats[i] == f) return int(i) + 1;
    return 0;
  }
};

Workbook::Workbook(Hooks hooks) : t_(new Tables) {
  t_->hooks = std::move(hooks);
  if (t_->hooks.char_width <= 0) t_->hooks.char_width = kDefaultCharWidth;
  t_->clear();
}

Workbook::~Workbook() { delete t_; }

void Workbook::clear() { t_->clear(); }
void Workbook::reserve(size_t cells, size_t text_bytes) {
  t_->cells.reserve(cells);
  t_->heap.reserve(text_bytes);
}
size_t Workbook::cell_count() const { return t_->cells.size(); }
size_t Workbook::format_count() const { return t_->formats.size(); }
size_t Workbook::font_count() const { return t_->fonts.size(); }
const Hooks& Workbook::hooks() const { return t_->hooks; }

namespace {

bool fields_in_range(const CellFields& c) {
  return unsigned(c.alignment) <= 3 && unsigned(c.background) <= 31 && c.border_sides <= kBorderAll &&
         unsigned(c.border_style) <= 7 && unsigned(c.border_colour) <= 31 && unsigned(c.font_size) <= kMaxFontSize &&
         unsigned(c.font_colour) <= 0x7FFF && c.font_style <= 15;
}

// The first field out of the range its record field can hold, as a reason.
bool range_error(const CellFields& c, const std::string& where, std::string* error) {
  struct Range {
    const char* what;
    long long value, low, high;
  };
  const Range ranges[] = {
      {"alignment", c.alignment, 0, 3},
      {"background colour", c.background, 0, 31},
      {"border sides", (long long)c.border_sides, 0, kBorderAll},
      {"border style", c.border_style, 0, 7},
      {"border colour", c.border_colour, 0, 31},
      {"font size", c.font_size, 0, kMaxFontSize},
      {"font colour", c.font_colour, 0, 0x7FFF},
      {"font style", (long long)c.font_style, 0, 15},
  };
  for (const Range& r : ranges)
    if (r.value < r.low || r.value > r.high)
      return fail(error, where + ": " + r.what + " " + std::to_string(r.value) + " is out of range (" +
                             std::to_string(r.low) + " to " + std::to_string(r.high) + ")");
  return fail(error, where + ": a field is out of range");
}

// A cell on its way into the tables: checked in full before anything is added, so a cell
// that fails leaves the tables as they were.
struct Pending {
  Cell cell;
  std::string tokens;       // a formula's
  std::string_view payload;  // the text or the tokens
  int number_format = -1;
  Font font;
  bool new_font = false;
  Format format;
  bool new_format = false;
};

// The cell's kind and value: a date read to its serial, a formula, a blank, a text (cut to
// its width with a note) or a number; and the number format it asks for.
bool take_value(const Workbook::Tables& t, const CellFields& c, const std::function<std::string()>& where, Pending* p,
                std::string* error) {
  const Hooks& hooks = t.hooks;
  std::string_view number_format = str::cut(c.number_format, kNumberFormatWidth);
  if (!c.date_text.empty()) {
    std::string_view date = str::cut(c.date_text, kDateTextWidth);
    bool ok = hooks.date ? hooks.date(date, &p->cell.number) : default_date_serial(date, &p->cell.number);
    if (!ok) return fail(error, where() + ": \"" + std::string(date) + "\" is not a date");
    if (number_format.empty()) number_format = kDateFormat;
  } else if (c.text.empty()) {
    p->cell.number = c.number;
  } else if (c.text[0] == '=' && c.text.find(')') == std::string_view::npos && compile_formula(c.text, &p->tokens)) {
    p->cell.kind = Kind::kFormula;
    p->payload = p->tokens;
  } else if (c.text == " " && c.number == 0) {
    p->cell.kind = Kind::kBlank;
  } else {
    p->cell.kind = Kind::kText;
    p->payload = str::cut(c.text, kTextWidth);
    if (c.text.size() > kTextWidth && hooks.note) hooks.note("    WARNING: " + where() + ": text cut to 255 characters");
  }
  if (number_format.empty()) return true;
  p->number_format = builtin_format_index(number_format);
  if (p->number_format < 0)
    return fail(error, where() + ": number format \"" + std::string(number_format) + "\" is not a built-in format");
  return true;
}

// The cell's font: none, a built-in one, one already in the table, or a new one.
bool take_font(const Workbook::Tables& t, const CellFields& c, const std::function<std::string()>& where, Pending* p,
               std::string* error) {
  if (c.font_name.empty() && !c.font_size && !c.font_colour && !c.font_style) return true;
  Font& font = p->font;
  font.name = c.font_name.empty() ? std::string("Arial") : std::string(str::cut(c.font_name, kFontNameWidth));
  if (c.font_size) font.size = c.font_size;
  if (c.font_colour) font.colour = c.font_colour;
  font.style = c.font_style;
  p->format.font = t.find_font(font);
  if (p->format.font) return true;
  if (t.fonts.size() >= kFontSlots)
    return fail(error, where() + ": the font table is full (63 fonts beside the built-in ones)");
  p->format.font = int(t.fonts.size()) + kFirstCustomFont;
  p->new_font = true;
  return true;
}

// The cell's format: none when it has no look of its own, else one already in the table or a
// new one.
bool take_format(const Workbook::Tables& t, const CellFields& c, const std::function<std::string()>& where, Pending* p,
                 std::string* error) {
  Format& format = p->format;  // its font is set already
  if (!c.alignment && !c.background && !c.border_sides && !format.font && p->number_format < 0) return true;
  format.alignment = c.alignment;
  format.background = c.background;
  format.sides = c.border_sides;
  if (c.border_sides) {
    if (c.border_style) format.border_style = c.border_style;
    if (c.border_colour) format.border_colour = c.border_colour;
  }
  format.number_format = p->number_format;
  p->cell.format = uint16_t(t.find_format(format));
  if (p->cell.format) return true;
  if (t.formats.size() >= kMaxFormats) return fail(error, where() + ": the format table is full (64 formats)");
  p->cell.format = uint16_t(t.formats.size() + 1);
  p->new_format = true;
  return true;
}

}  // namespace

bool Workbook::add_cell(const CellFields& c, std::string* error) {
  if (c.row < 0 || c.row >= kMaxRows || c.column < 0 || c.column >= kMaxColumns)
    return fail(error, "Cell at row " + std::to_string(c.row + 1) + ", column " + std::to_string(c.column + 1) +
                           " lies outside the worksheet (rows 1 to 16384, columns A to IV)");
  // The cell's name, for messages only.
  const std::function<std::string()> where = [&] { return "Cell " + cell_name(c.column + 1, c.row + 1); };
  if (!fields_in_range(c)) return range_error(c, where(), error);
  Pending p;
  p.cell.row = uint16_t(c.row);
  p.cell.column = uint16_t(c.column);
  Tables& t = *t_;
  if (!take_value(t, c, where, &p, error) || !take_font(t, c, where, &p, error) || !take_format(t, c, where, &p, error))
    return false;
  if (p.new_font) t.fonts.push_back(p.font);
  if (p.new_format) t.formats.push_back(p.format);
  if (c.width > 0) t.widths[c.column] = std::min(c.width / t.hooks.char_width, kMaxWidthChars) * 250;
  p.cell.at = uint32_t(t.heap.size());
  p.cell.size = uint32_t(p.payload.size());
  t.heap += p.payload;
  t.cells.push_back(p.cell);
  return true;
}

// ---------------------------------------------------------------- records

namespace {

// Little-endian fields written into a buffer sized beforehand (and not cleared first: every
// byte up to the end is written).
class Out {
 public:
  explicit Out(size_t capacity) : buf_(new char[capacity]), p_(buf_.get()) {}
  void u8(unsigned v) { *p_++ = char(v); }
  void u16(unsigned v) {
    p_[0] = char(v);
    p_[1] = char(v >> 8);
    p_ += 2;
  }
  void u32(uint32_t v) {
    u16(v & 0xFFFF);
    u16(v >> 16);
  }
  void f64(double v) {
    uint64_t u;
    std::memcpy(&u, &v, 8);
    u32(uint32_t(u));
    u32(uint32_t(u >> 32));
  }
  void bytes(std::string_view b) {
    std::memcpy(p_, b.data(), b.size());
    p_ += b.size();
  }
  void header(unsigned type, size_t length) {
    u16(type);
    u16(unsigned(length));
  }
  std::string_view bytes_written() const { return std::string_view(buf_.get(), size_t(p_ - buf_.get())); }

 private:
  std::unique_ptr<char[]> buf_;
  char* p_;
};

void put_font(Out& out, int height, unsigned options, int colour, std::string_view name) {
  out.header(kFontRecord, 7 + name.size());
  out.u16(unsigned(height));
  out.u16(options);
  out.u16(unsigned(colour));
  out.u8(unsigned(name.size()));
  out.bytes(name);
}

void put_xf(Out& out, unsigned font, unsigned format, unsigned type, unsigned used, unsigned alignment,
            unsigned background, uint32_t border) {
  out.header(kXfRecord, 12);
  out.u8(font);
  out.u8(format);
  out.u8(type);
  out.u8(used);
  out.u16(alignment);
  out.u16(background);
  out.u32(border);
}

void put_default_xfs(Out& out) {
  for (int i = 0; i < kDefaultXfs; ++i) {
    unsigned font = (i == 1 || i == 2) ? 1 : (i == 3 || i == 4) ? 2 : 0;
    unsigned type = i == 15 ? 0x01 : 0xF5;
    unsigned used = i == 0 ? 0x03 : i == 15 ? 0x00 : 0xF7;
    put_xf(out, font, 0, type, used, i == 15 ? 0 : 0xFFF0, 0xCE00, 0);
  }
}

void put_format_xf(Out& out, const Format& f) {
  unsigned background = f.background ? unsigned(1 + f.background * 64 + f.background * 2048) : 0;
  unsigned side = unsigned(f.border_colour * 8 + f.border_style) & 0xFF;
  uint32_t border = 0;
  if (f.sides & kBorderTop) border |= side;
  if (f.sides & kBorderLeft) border |= side << 8;
  if (f.sides & kBorderBottom) border |= side << 16;
  if (f.sides & kBorderRight) border |= uint32_t(side) << 24;
  put_xf(out, unsigned(f.font), f.number_format < 0 ? 0 : unsigned(f.number_format), 0, 0, unsigned(f.alignment),
         background, border);
}

void put_cell_start(Out& out, unsigned type, size_t length, const Cell& c) {
  out.header(type, length);
  out.u16(c.row);
  out.u16(c.column);
  out.u16(c.format ? c.format + kDefaultXfs - 1 : 0);
}

void put_cell(Out& out, const Cell& c, std::string_view heap) {
  std::string_view payload = heap.substr(c.at, c.size);
  switch (c.kind) {
    case Kind::kText:
      put_cell_start(out, kLabelRecord, 8 + payload.size(), c);
      out.u16(unsigned(payload.size()));
      out.bytes(payload);
      return;
    case Kind::kFormula:
      put_cell_start(out, kFormulaRecord, 18 + payload.size(), c);
      out.f64(0);
      out.u16(3);
      out.u16(unsigned(payload.size()));
      out.bytes(payload);
      return;
    case Kind::kBlank:
      put_cell_start(out, kBlankRecord, 6, c);
      return;
    case Kind::kNumber:
      put_cell_start(out, kNumberRecord, 14, c);
      out.f64(c.number);
      return;
  }
}

}  // namespace

namespace {

void encode_into(const Workbook::Tables& t, Out& out) {
  out.header(kBofRecord, 6);
  out.u16(3);
  out.u16(0x0010);
  out.u16(0);
  static const unsigned kBuiltinFontOptions[] = {0, kBold, kItalic, kUnderlined};
  for (unsigned options : kBuiltinFontOptions) put_font(out, kDefaultFontSize * 20, options, kDefaultFontColour, "Arial");
  for (const Font& f : t.fonts) put_font(out, f.size * 20, f.style, f.colour, f.name);
  for (std::string_view f : kBuiltinFormats) {
    out.header(kFormatRecord, 1 + f.size());
    out.u8(unsigned(f.size()));
    out.bytes(f);
  }
  put_default_xfs(out);
  for (const Format& f : t.formats) put_format_xf(out, f);
  for (int col = 0; col < kMaxColumns; ++col) {
    if (t.widths[col] == kNoWidth) continue;
    out.header(kColInfoRecord, 12);
    out.u16(unsigned(col));
    out.u16(unsigned(col));
    out.u16(unsigned(t.widths[col]));
    out.u16(0);
    out.u16(0);
    out.u16(0);
  }
  for (const Cell& c : t.cells) put_cell(out, c, t.heap);
  out.header(kEofRecord, 0);
}

// Every record but the cells' is small and bounded: a generous allowance for them, and the
// largest cell record (a formula's 22 bytes) for each cell besides its text or tokens.
size_t encoded_bound(const Workbook::Tables& t) {
  return 8192 + t.fonts.size() * 80 + t.formats.size() * 16 + kMaxColumns * 16 + t.cells.size() * 22 + t.heap.size();
}

}  // namespace

std::string Workbook::encode() const {
  Out out(encoded_bound(*t_));
  encode_into(*t_, out);
  return std::string(out.bytes_written());
}

// ---------------------------------------------------------------- the file

namespace {

bool is_separator(char c) { return c == '/' || c == platform::fs::separator(); }

// The folder part of a path ("" for a bare name; "/" for a file in the root).
std::string folder_of(const std::string& path) {
  size_t cut = path.size();
  while (cut > 0 && !is_separator(path[cut - 1])) --cut;
  if (cut == 0) return {};
  return path.substr(0, cut == 1 ? 1 : cut - 1);
}

// Writes the bytes to a temporary file in the same folder and puts it in place of the file
// only once it is whole, so a failure leaves the earlier file as it was.
bool replace_with(const std::string& path, std::string_view data, std::string* error) {
  const std::string folder = folder_of(path);
  if (!folder.empty() && !platform::fs::is_directory(folder) && !platform::fs::create_folders(folder))
    return fail(error, "Cannot create the folder \"" + folder + "\": " + platform::fs::last_error_text());
  // The temporary carries this program's id and stays noted until it is in place or removed,
  // so that a start after a kill removes it and no other running program mistakes it.
  const std::string temp = platform::leftovers::temporary_beside(path);
  struct Forget {
    const std::string& temp;
    ~Forget() { platform::leftovers::forget_temporary(temp); }
  } forget{temp};
  std::string reason;
  try {
    if (platform::fs::write_file(temp, data, &reason) && platform::fs::replace_file(temp, path, &reason)) return true;
  } catch (const std::bad_alloc&) {
    platform::fs::remove_file(temp);  // memory ran out with the temporary file made
    throw;
  }
  platform::fs::remove_file(temp);
  return fail(error, "Cannot write the workbook file \"" + path + "\": " + reason);
}

}  // namespace

bool Workbook::write(const std::string& path, std::string* error) {
  if (path.empty()) {
    clear();
    return fail(error, "No workbook name provided");
  }
  std::unique_ptr<Out> out;
  try {
    out = std::make_unique<Out>(encoded_bound(*t_));
  } catch (const std::bad_alloc&) {
    clear();
    return fail(error, "Insufficient memory available");
  }
  encode_into(*t_, *out);
  if (t_->hooks.note)
    for (const Font& f : t_->fonts)
      t_->hooks.note("    Adding Custom FONT: \"" + f.name + "\" size=" + std::to_string(f.size) +
                     ", style=" + std::to_string(f.style) + ", color=" + std::to_string(f.colour));
  clear();
  return replace_with(path, out->bytes_written(), error);
}

}  // namespace sheet
