// Reading one cell back from a workbook file. The record stream is walked record by record
// (a type, a length, the data), so bytes inside a text or a number are never taken for a
// record. Worksheets are counted at their file headers of any edition from the third on;
// sheets nested in a sheet (embedded charts) are stepped over.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "lib/sheet/bytes.h"
#include "lib/sheet/compound.h"
#include "lib/sheet/sheet.h"
#include "platform/fs.h"

namespace sheet {

namespace {

using bytes::get16;
using bytes::get32;
using bytes::get8;
using bytes::get_double;

constexpr unsigned kEof = 0x000A;
constexpr unsigned kFilePass = 0x002F;  // the records after it are enciphered
constexpr unsigned kContinue = 0x003C;
constexpr unsigned kSst = 0x00FC;
constexpr unsigned kLabelSst = 0x00FD;
constexpr unsigned kMulRk = 0x00BD;
constexpr unsigned kRString = 0x00D6;
constexpr unsigned kNumber = 0x0203;
constexpr unsigned kLabel = 0x0204;
constexpr unsigned kBoolErr = 0x0205;
constexpr unsigned kString = 0x0207;
constexpr unsigned kRk = 0x027E;
constexpr unsigned kWorksheet = 0x0010;
constexpr int kMaxReadRows = 65536;

bool fail(std::string* error, std::string text) {
  if (error) *error = std::move(text);
  return false;
}

bool is_bof(unsigned type) { return type == 0x0209 || type == 0x0409 || type == 0x0809; }
bool is_formula(unsigned type) { return type == 0x0006 || type == 0x0206 || type == 0x0406; }

// Characters of the system code page for the UTF-16 units of the later files: Latin-1 as it
// is, the Windows additions in 0x80-0x9F by their code, anything else as "?".
char narrow(unsigned u) {
  if (u < 0x80 || (u >= 0xA0 && u <= 0xFF)) return char(u);
  static const uint16_t kHigh[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                     0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                                     0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                     0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};
  for (unsigned i = 0; i < 32; ++i)
    if (kHigh[i] == u) return char(0x80 + i);
  return '?';
}

// A run of data that continues over several records, such as the shared string table and
// its CONTINUE records. A text cut at a record boundary starts again with a flags byte.
class Pieces {
 public:
  void add(std::string_view p) { parts_.push_back(p); }

  bool u8(unsigned* v) {
    if (!settle()) return false;
    *v = get8(parts_[part_], at_++);
    return true;
  }
  bool u16(unsigned* v) {
    unsigned lo, hi;
    if (!u8(&lo) || !u8(&hi)) return false;
    *v = lo | hi << 8;
    return true;
  }
  bool u32(uint32_t* v) {
    unsigned lo, hi;
    if (!u16(&lo) || !u16(&hi)) return false;
    *v = lo | uint32_t(hi) << 16;
    return true;
  }
  bool skip(uint64_t n) {
    while (n > 0) {
      if (!settle()) return false;
      size_t take = size_t(std::min<uint64_t>(n, parts_[part_].size() - at_));
      at_ += take;
      n -= take;
    }
    return true;
  }
  // count characters, one or two bytes each; the first keep of them go to *out.
  bool chars(unsigned count, bool wide, size_t keep, std::string* out) {
    unsigned done = 0;
    for (;;) {
      for (; done < count && at_ + (wide ? 2 : 1) <= current().size(); ++done) {
        unsigned u = wide ? get16(current(), at_) : get8(current(), at_);
        at_ += wide ? 2 : 1;
        if (out->size() < keep) out->push_back(wide ? narrow(u) : char(u));
      }
      if (done == count) return true;
      if (part_ + 1 >= parts_.size()) return false;
      ++part_;
      at_ = 0;
      unsigned flags;
      if (!u8(&flags)) return false;
      wide = flags & 1;
    }
  }

 private:
  std::string_view current() const { return part_ < parts_.size() ? parts_[part_] : std::string_view(); }
  // Moves past exhausted parts; false at the end of the data.
  bool settle() {
    while (part_ < parts_.size() && at_ >= parts_[part_].size()) {
      ++part_;
      at_ = 0;
    }
    return part_ < parts_.size();
  }

  std::vector<std::string_view> parts_;
  size_t part_ = 0, at_ = 0;
};

// A text of the later files: a length, a flags byte (two-byte characters, rich-text runs,
// phonetic data) and the characters.
bool unicode_text(Pieces& p, bool length16, std::string* out) {
  unsigned count = 0, flags = 0, runs = 0;
  uint32_t extra = 0;
  if (length16 ? !p.u16(&count) : !p.u8(&count)) return false;
  if (!p.u8(&flags)) return false;
  if ((flags & 0x08) && !p.u16(&runs)) return false;
  if ((flags & 0x04) && !p.u32(&extra)) return false;
  out->clear();
  return p.chars(count, flags & 1, kTextWidth, out) && p.skip(uint64_t(runs) * 4) && p.skip(extra);
}

bool sst_text(std::vector<std::string_view> sst, uint32_t index, std::string* out) {
  if (sst.empty()) return false;
  Pieces p;
  for (std::string_view s : sst) p.add(s);
  if (!p.skip(8)) return false;  // total and unique counts
  for (uint32_t i = 0;; ++i) {
    if (!unicode_text(p, true, out)) return false;
    if (i == index) return true;
  }
}

// A text field of a cell record: a 16-bit length and 8-bit characters before the later
// files, the flagged form in them.
bool cell_text(std::string_view data, size_t at, bool later, std::string* out) {
  if (at > data.size()) return false;
  Pieces p;
  p.add(data.substr(at));
  if (later) return unicode_text(p, true, out);
  unsigned count;
  if (!p.u16(&count)) return false;
  out->clear();
  return p.chars(count, false, kTextWidth, out);
}

double rk_value(uint32_t rk) {
  double v;
  if (rk & 2) {
    v = double(int32_t(rk) >> 2);
  } else {
    uint64_t bits = uint64_t(rk & 0xFFFFFFFCu) << 32;
    std::memcpy(&v, &bits, 8);
  }
  return (rk & 1) ? v / 100 : v;
}

const char* error_text(unsigned code) {
  switch (code) {
    case 0x00: return "#NULL!";
    case 0x07: return "#DIV/0!";
    case 0x0F: return "#VALUE!";
    case 0x17: return "#REF!";
    case 0x1D: return "#NAME?";
    case 0x24: return "#NUM!";
    case 0x2A: return "#N/A";
    default: return "#ERROR!";
  }
}

void set_number(CellValue* out, double v) {
  out->is_text = false;
  out->text.clear();
  out->number = v;
}

void set_text(CellValue* out, std::string text) {
  out->is_text = true;
  out->text = std::move(text);
  out->number = 0;
}

// Walks the stream's records.
class Walker {
 public:
  Walker(std::string_view stream, int sheet, int column, int row)
      : s_(stream), sheet_(sheet), column_(unsigned(column - 1)), row_(unsigned(row - 1)) {}

  // 1 found, 0 not found, -1 damaged (reason in *error).
  int run(CellValue* out, std::string* error) {
    if (s_.size() < 4 || !is_bof(get16(s_, 0))) {
      fail(error, "The file is not a workbook file");
      return -1;
    }
    while (pos_ + 4 <= s_.size()) {
      unsigned type = get16(s_, pos_);
      size_t length = get16(s_, pos_ + 2);
      if (pos_ + 4 + length > s_.size()) return damaged(error, "the file is cut short");
      std::string_view data = s_.substr(pos_ + 4, length);
      pos_ += 4 + length;
      if (is_bof(type)) {
        if (length < 4) return damaged(error, "a short file header");
        if (depth_ == 0) {
          later_ = type == 0x0809 && get16(data, 0) >= 0x0600;
          in_sheet_ = get16(data, 2) == kWorksheet && ++worksheets_ == sheet_;
        }
        ++depth_;
      } else if (type == kFilePass) {
        fail(error, "The workbook file is protected by a password");
        return -1;
      } else if (type == kEof) {
        if (depth_ > 0) --depth_;
        if (depth_ == 0 && in_sheet_) return 0;
      } else if (depth_ == 1 && !in_sheet_ && type == kSst) {
        gather_sst(data);
      } else if (depth_ == 1 && in_sheet_) {
        int r = cell(type, data, out);
        if (r != 0) return r > 0 ? 1 : damaged(error, "a cell record cannot be read");
      }
    }
    if (in_sheet_ || worksheets_ >= sheet_) return damaged(error, "the sheet ends without its end record");
    return 0;
  }

  int worksheets() const { return worksheets_; }

 private:
  int damaged(std::string* error, const char* why) {
    fail(error, std::string("The workbook file is damaged (") + why + ")");
    return -1;
  }

  void gather_sst(std::string_view data) {
    sst_.clear();
    sst_.push_back(data);
    size_t p = pos_;
    while (p + 4 <= s_.size() && get16(s_, p) == kContinue) {
      size_t length = get16(s_, p + 2);
      if (p + 4 + length > s_.size()) break;
      sst_.push_back(s_.substr(p + 4, length));
      p += 4 + length;
    }
  }

  bool at_cell(std::string_view data) const {
    return data.size() >= 4 && get16(data, 0) == row_ && get16(data, 2) == column_;
  }

  // 1 the cell was read, 0 not this record, -1 the wanted cell's record is damaged.
  int cell(unsigned type, std::string_view data, CellValue* out) {
    if (type == kMulRk) return mulrk(data, out);
    if (!at_cell(data)) return 0;
    switch (type) {
      case kNumber:
        if (data.size() < 14) return -1;
        set_number(out, get_double(data, 6));
        return 1;
      case kRk:
        if (data.size() < 10) return -1;
        set_number(out, rk_value(get32(data, 6)));
        return 1;
      case kLabel:
      case kRString: {
        std::string text;
        if (!cell_text(data, 6, later_, &text)) return -1;
        set_text(out, std::move(text));
        return 1;
      }
      case kLabelSst: {
        std::string text;
        if (data.size() < 10 || !sst_text(sst_, get32(data, 6), &text)) return -1;
        set_text(out, std::move(text));
        return 1;
      }
      case kBoolErr:
        if (data.size() < 8) return -1;
        if (get8(data, 7)) set_text(out, error_text(get8(data, 6)));
        else set_text(out, get8(data, 6) ? "TRUE" : "FALSE");
        return 1;
      default:
        return is_formula(type) ? formula(data, out) : 0;
    }
  }

  int mulrk(std::string_view data, CellValue* out) {
    if (data.size() < 6 || get16(data, 0) != row_) return 0;
    unsigned first = get16(data, 2);
    size_t count = (data.size() - 6) / 6;
    if (column_ < first || column_ - first >= count) return 0;
    set_number(out, rk_value(get32(data, 4 + 6 * (column_ - first) + 2)));
    return 1;
  }

  // The result a formula cell keeps: a number, or a marker for a text (in the STRING record
  // that follows), a truth value, an error or nothing.
  int formula(std::string_view data, CellValue* out) {
    if (data.size() < 14) return -1;
    if (get16(data, 12) != 0xFFFF) {
      set_number(out, get_double(data, 6));
      return 1;
    }
    switch (get8(data, 6)) {
      case 0: {
        std::string text;
        if (!following_string(&text)) return -1;
        set_text(out, std::move(text));
        return 1;
      }
      case 1: set_text(out, get8(data, 8) ? "TRUE" : "FALSE"); return 1;
      case 2: set_text(out, error_text(get8(data, 8))); return 1;
      default: set_text(out, ""); return 1;
    }
  }

  // The STRING record after a formula, past the shared-formula, array and table records that
  // may stand between them.
  bool following_string(std::string* text) {
    size_t p = pos_;
    while (p + 4 <= s_.size()) {
      unsigned type = get16(s_, p);
      size_t length = get16(s_, p + 2);
      if (p + 4 + length > s_.size()) return false;
      if (type == kString) return cell_text(s_.substr(p + 4, length), 0, later_, text);
      if (type != 0x04BC && type != 0x0021 && type != 0x0221 && type != 0x0036 && type != 0x0236) return false;
      p += 4 + length;
    }
    return false;
  }

  std::string_view s_;
  int sheet_;
  unsigned column_, row_;
  size_t pos_ = 0;
  int depth_ = 0;
  int worksheets_ = 0;
  bool in_sheet_ = false;
  bool later_ = false;
  std::vector<std::string_view> sst_;
};

}  // namespace

bool read_cell_from(std::string_view file, int sheet, int column, int row, CellValue* out, std::string* error) {
  if (sheet < 1) return fail(error, "There is no sheet " + std::to_string(sheet) + " (the first is 1)");
  if (column < 1 || column > kMaxColumns || row < 1 || row > kMaxReadRows)
    return fail(error, "There is no cell at column " + std::to_string(column) + ", row " + std::to_string(row) +
                           " (columns 1 to 256, rows 1 to 65536)");
  std::string contained;
  if (compound::is_compound(file)) {
    if (!compound::workbook_stream(file, &contained, error)) return false;
    file = contained;
  }
  Walker walker(file, sheet, column, row);
  int r = walker.run(out, error);
  if (r > 0) return true;
  if (r < 0) return false;
  if (walker.worksheets() < sheet)
    return fail(error, "The workbook file has no worksheet " + std::to_string(sheet));
  return fail(error, "Cell " + cell_name(column, row) + " of worksheet " + std::to_string(sheet) + " is empty");
}

bool read_cell(const std::string& path, int sheet, int column, int row, CellValue* out, std::string* error) {
  std::string data, reason;
  if (!platform::fs::read_file(path, &data, &reason))
    return fail(error, "Cannot read the workbook file \"" + path + "\": " + reason);
  return read_cell_from(data, sheet, column, row, out, error);
}

}  // namespace sheet
