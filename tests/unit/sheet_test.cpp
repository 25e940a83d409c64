/*
 * Tests a writer and a reader of a binary spreadsheet workbook format. sheet::add_table turns a
 * separated text table into a Workbook, and each cell may carry attributes such as font-style,
 * bgcolor, border or width. encode or write_table then turn the Workbook into bytes, and
 * read_cell_from reads one cell back from that output or from files of later editions. Parsed
 * takes the writer's output apart on its own terms, as records of a two-byte type, a two-byte
 * length and data. It keeps the font, format and cell-format tables, so a cell's font, alignment,
 * background and border can be checked through the format index in its record. Further groups
 * cover date serials, limits and their error texts, writing files, damaged and fuzzed input, and a
 * round trip through xlrd and LibreOffice on builds that can run them.
 */
#include "lib/sheet/sheet.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "platform/fs.h"
#include "vars/dateserial.h"

namespace {

namespace fs = std::filesystem;

// ---- An independent view of the records written -------------------------------------------

unsigned u8(std::string_view s, size_t at) { return uint8_t(s[at]); }
// Little-endian readers: bytes 0x34 0x12 give u16 0x1234, and u32 joins two such words, the low
// one first.
unsigned u16(std::string_view s, size_t at) { return u8(s, at) | u8(s, at + 1) << 8; }
uint32_t u32(std::string_view s, size_t at) { return u16(s, at) | uint32_t(u16(s, at + 2)) << 16; }
// Rebuilds a double from eight little-endian bytes; memcpy carries the bits over without breaking
// aliasing rules.
double f64(std::string_view s, size_t at) {
  uint64_t bits = u32(s, at) | uint64_t(u32(s, at + 4)) << 32;
  double v;
  std::memcpy(&v, &bits, 8);
  return v;
}

struct Record {
  unsigned type;
  std::string data;
};

// The file taken apart: its records, and the font, format and cell-format tables by index.
struct Parsed {
  std::vector<Record> records;
  std::vector<std::string> fonts;    // by font index (index 4 holds nothing)
  std::vector<std::string> formats;  // FORMAT texts by position
  std::vector<std::string> xfs;

  // Walks the bytes record by record. A length that runs past the end yields shorter data, which
  // the check below reports, and one to three stray bytes after the last whole record fail the
  // final check.
  explicit Parsed(std::string_view bytes) {
    size_t at = 0;
    while (at + 4 <= bytes.size()) {
      Record r{u16(bytes, at), std::string(bytes.substr(at + 4, u16(bytes, at + 2)))};
      EXPECT_EQ(r.data.size(), u16(bytes, at + 2)) << "record at " << at << " runs past the end";
      at += 4 + r.data.size();
      if (r.type == 0x0231) {
        // Font indexes skip 4, so an empty entry goes in before the fifth font record. This keeps
        // vector positions equal to the indexes cell formats hold, and the first custom font sits
        // at 5.
        if (fonts.size() == 4) fonts.emplace_back();
        fonts.push_back(r.data);
      }
      // A format record's text follows its one-byte length.
      if (r.type == 0x001E) formats.push_back(r.data.substr(1, u8(r.data, 0)));
      if (r.type == 0x0243) xfs.push_back(r.data);
      records.push_back(std::move(r));
    }
    EXPECT_EQ(at, bytes.size());
  }

  // Returns the first blank, number, text or formula record at the given zero-based row and
  // column. When there is none, the accessors below fall back to "(no text cell)", NaN or an empty
  // format.
  const Record* cell(int row, int column) const {
    for (const Record& r : records)
      if ((r.type == 0x0201 || r.type == 0x0203 || r.type == 0x0204 || r.type == 0x0206) &&
          int(u16(r.data, 0)) == row && int(u16(r.data, 2)) == column)
        return &r;
    return nullptr;
  }
  std::string label(int row, int column) const {
    const Record* r = cell(row, column);
    if (!r || r->type != 0x0204) return "(no text cell)";
    // A text cell keeps its length at offset 6 and its characters from offset 8.
    return r->data.substr(8, u16(r->data, 6));
  }
  double number(int row, int column) const {
    const Record* r = cell(row, column);
    if (!r || r->type != 0x0203) return NAN;
    return f64(r->data, 6);
  }
  const std::string& xf_of(int row, int column) const {
    static const std::string none;
    const Record* r = cell(row, column);
    if (!r) return none;
    // Offset 4 of every cell record is its index into the cell-format table; .at throws on an
    // index past the table's end.
    return xfs.at(u16(r->data, 4));
  }
  // In a cell format, byte 0 is the font index and byte 1 the format-text index. Alignment is the
  // low three bits of the word at 4, background the word at 6, and the four border sides the bytes
  // at 8.
  std::string number_format(int row, int column) const { return formats.at(u8(xf_of(row, column), 1)); }
  unsigned font_index(int row, int column) const { return u8(xf_of(row, column), 0); }
  unsigned alignment(int row, int column) const { return u16(xf_of(row, column), 4) & 7; }
  unsigned background(int row, int column) const { return u16(xf_of(row, column), 6); }
  uint32_t border(int row, int column) const { return u32(xf_of(row, column), 8); }
  // A font record holds its height, options and colour words at 0, 2 and 4, and its name after a
  // length byte at 6.
  std::string font_name(unsigned index) const { return fonts.at(index).substr(7, u8(fonts.at(index), 6)); }
  unsigned font_height(unsigned index) const { return u16(fonts.at(index), 0); }
  unsigned font_options(unsigned index) const { return u16(fonts.at(index), 2); }
  unsigned font_colour(unsigned index) const { return u16(fonts.at(index), 4); }
  size_t count(unsigned type) const {
    size_t n = 0;
    for (const Record& r : records) n += r.type == type;
    return n;
  }
};

// Builds one table in a fresh workbook and returns the encoded bytes; a refused table fails the
// test and shows the error text.
std::string build(std::string_view table, sheet::TableOptions options = {}, sheet::Hooks hooks = {}) {
  sheet::Workbook book(std::move(hooks));
  std::string error;
  EXPECT_TRUE(sheet::add_table(&book, table, options, &error)) << error;
  return book.encode();
}

// The reason a table is refused.
std::string refusal(std::string_view table, sheet::TableOptions options = {}) {
  // The counterpart of build: the table must be refused, and the error text is returned for
  // comparison.
  sheet::Workbook book;
  std::string error;
  EXPECT_FALSE(sheet::add_table(&book, table, options, &error)) << table.substr(0, 60);
  return error;
}

std::string repeat(std::string_view s, size_t n) {
  std::string out;
  out.reserve(s.size() * n);
  for (size_t i = 0; i < n; ++i) out += s;
  return out;
}

std::string read_bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A fresh folder under the system's temporary folder, removed at the end of the test.
class TempFolder {
 public:
  // The running test's name goes into the folder name, so a leftover folder shows which test made
  // it.
  TempFolder() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    // A random part, so that builds running the tests side by side keep apart.
    path_ = fs::path(platform::fs::temp_folder()) /
            (std::string("zelko_sheet_") + info->name() + "_" + std::to_string(std::random_device()()));
    // Cleared first in case a folder of that name is still there.
    fs::remove_all(path_);
    fs::create_directories(path_);
  }
  ~TempFolder() { fs::remove_all(path_); }
  const fs::path& path() const { return path_; }
  std::string file(const std::string& name) const { return (path_ / name).string(); }

 private:
  fs::path path_;
};

// ---- Records and their order ---------------------------------------------------------------

TEST(SheetWriter, RecordsComeInTheirOrderWithTheDefaultTables) {
  // Runs of equal types are folded, so each kind appears once: the first record, fonts, format
  // texts, cell formats, the one text cell, and the closing empty record.
  const Parsed p(build("a"));
  std::vector<unsigned> kinds;
  for (const Record& r : p.records)
    if (kinds.empty() || kinds.back() != r.type) kinds.push_back(r.type);
  EXPECT_EQ(kinds, (std::vector<unsigned>{0x0209, 0x0231, 0x001E, 0x0243, 0x0204, 0x000A}));
  EXPECT_EQ(p.records.front().data, std::string("\x03\x00\x10\x00\x00\x00", 6));
  EXPECT_TRUE(p.records.back().data.empty());

  ASSERT_EQ(p.count(0x0231), 4u);
  // The four built-in fonts differ only in their options word. Options 1 and 2 are the bold and
  // italic fonts that the heading and italic cases below reuse.
  const unsigned options[] = {0, 1, 2, 4};
  for (unsigned i = 0; i < 4; ++i) {
    EXPECT_EQ(p.font_name(i), "Arial");
    EXPECT_EQ(p.font_height(i), 200u);
    EXPECT_EQ(p.font_options(i), options[i]);
    EXPECT_EQ(p.font_colour(i), 0x7FFFu);
  }
  // All 37 built-in format texts are written in order, so byte 1 of a cell format indexes them
  // directly.
  ASSERT_EQ(p.formats.size(), 37u);
  for (size_t i = 0; i < 37; ++i) EXPECT_EQ(p.formats[i], sheet::kBuiltinFormats[i]);
  EXPECT_EQ(p.formats[8], "\"$\"#,##0.00_);[Red]\\(\"$\"#,##0.00\\)");

  // Sixteen default cell formats come first, so the first format a table adds gets index 16.
  ASSERT_EQ(p.xfs.size(), 16u);
  EXPECT_EQ(p.xfs[0], std::string("\x00\x00\xF5\x03\xF0\xFF\x00\xCE\x00\x00\x00\x00", 12));
  EXPECT_EQ(p.xfs[2], std::string("\x01\x00\xF5\xF7\xF0\xFF\x00\xCE\x00\x00\x00\x00", 12));
  EXPECT_EQ(p.xfs[4], std::string("\x02\x00\xF5\xF7\xF0\xFF\x00\xCE\x00\x00\x00\x00", 12));
  EXPECT_EQ(p.xfs[15], std::string("\x00\x00\x01\x00\x00\x00\x00\xCE\x00\x00\x00\x00", 12));
}

TEST(SheetWriter, TableOfTextsAndNumbers) {
  // Options are the row separator, the column separator and the table's default font. An empty
  // separator is left for the writer to choose from the text.
  const Parsed p(build("a,b\r\n1,2.5", {"", ",", ""}));
  EXPECT_EQ(p.label(0, 0), "a");
  EXPECT_EQ(p.label(0, 1), "b");
  EXPECT_EQ(p.number(1, 0), 1.0);
  // 1 keeps format 0 while 2.5 gets 0.00: here and in ValuesAreReadByTheirLook, a decimal point is
  // what brings the 0.00 format.
  EXPECT_EQ(u16(p.cell(1, 0)->data, 4), 0u) << "a plain number has no format";
  EXPECT_EQ(p.number(1, 1), 2.5);
  EXPECT_EQ(p.number_format(1, 1), "0.00");
  EXPECT_EQ(u16(p.cell(1, 1)->data, 4), 16u) << "the first format follows the sixteen defaults";
}

TEST(SheetWriter, ValuesAreReadByTheirLook) {
  struct Case {
    const char* text;
    double number;  // NAN: a text cell
    std::string_view format;
  };
  // A point gives 0.00, and a $ with a point gives the currency format. Slashes make a date, with
  // 12/25/2009 at serial 40172. Commas and surrounding spaces are allowed in plain numbers, but a
  // lone $, a second point, an impossible day, extra slashes or a time stay text.
  const Case cases[] = {
      {"$1,234.50", 1234.5, sheet::kCurrencyFormat},
      {"-2.5", -2.5, "0.00"},
      {" 12 ", 12, "General"},
      {"1,234", 1234, "General"},
      {"+7", 7, "General"},
      {"12/25/2009", 40172, "d\\-mmm\\-yy"},
      {"1/1/2000", 36526, "d\\-mmm\\-yy"},
      {"2009/12/25", 40172, "d\\-mmm\\-yy"},
      {"$5", NAN, "General"},          // a "$" without a point is a text
      {"1.2.3", NAN, "General"},       // no number to the plain reader
      {"2/30/2009", NAN, "General"},   // no such day
      {"1/2/3/4", NAN, "General"},
      {"--", NAN, "General"},
      {"12:30", NAN, "General"},
  };
  for (const Case& c : cases) {
    // A CRLF row separator and a tab column separator keep the commas and slashes inside one cell.
    const Parsed p(build(c.text, {"\r\n", "\t", ""}));
    if (std::isnan(c.number)) {
      EXPECT_EQ(p.label(0, 0), c.text);
    } else {
      EXPECT_EQ(p.number(0, 0), c.number) << c.text;
    }
    // General is not checked, because a plain number or a text may carry no format at all.
    if (c.format != "General") {
      EXPECT_EQ(p.number_format(0, 0), c.format) << c.text;
    }
  }
}

TEST(SheetWriter, HooksReadNumbersAndDatesAndTakeNotes) {
  sheet::Hooks hooks;
  std::vector<std::string> notes;
  // The hooks replace the built-in readers: every number reads as 99 and only 1/2/3 reads as a
  // date, 7. A date the hook refuses does not reach the number hook either, since 4/5/6 stays text
  // rather than 99.
  hooks.number = [](std::string_view, double* v) { return *v = 99, true; };
  hooks.date = [](std::string_view t, double* v) { return t == "1/2/3" ? (*v = 7, true) : false; };
  hooks.note = [&](std::string_view line) { notes.emplace_back(line); };
  const Parsed p(build("5\t1/2/3\t4/5/6", {}, hooks));
  EXPECT_EQ(p.number(0, 0), 99);
  EXPECT_EQ(p.number(0, 1), 7);
  EXPECT_EQ(p.label(0, 2), "4/5/6") << "a date the hook cannot read stays a text";
  EXPECT_TRUE(notes.empty());
}

// ---- The attribute language ----------------------------------------------------------------

TEST(SheetWriter, BoldCentredHeadingUsesTheBuiltInBoldFont) {
  // Bold with no other font attribute reuses built-in font 1 instead of adding a font, and
  // align=center is alignment 2.
  const Parsed p(build("bold heading font-style=bold align=center"));
  EXPECT_EQ(p.label(0, 0), "bold heading");
  EXPECT_EQ(p.font_index(0, 0), 1u);
  EXPECT_EQ(p.alignment(0, 0), 2u);
  EXPECT_EQ(p.count(0x0231), 4u) << "no custom font";
}

TEST(SheetWriter, AttributesSetTheCellFormat) {
  struct Case {
    const char* text;
    unsigned alignment, background;
    uint32_t border;
  };
  // Each of the four side bytes of a border word holds 24 * 8 plus a style of 1, 2 or 3. A border=
  // with no number is style 1.
  const uint32_t thin = 24 * 8 + 1, medium = 24 * 8 + 2, dashed = 24 * 8 + 3;
  const auto all = [](uint32_t side) { return side | side << 8 | side << 16 | side << 24; };
  // A background is 1 plus the colour index shifted by 6 and again by 11: red is index 10, so 1 +
  // 640 + 20480 = 21121. As the last case shows, attributes may come before the text.
  const Case cases[] = {
      {"x align=right", 3, 0, 0},
      {"x align=left", 1, 0, 0},
      {"x border=1", 0, 0, all(thin)},
      {"x border=2", 0, 0, all(medium)},
      {"x border=3", 0, 0, all(dashed)},
      {"x border=", 0, 0, all(thin)},
      {"x bgcolor=red", 0, 1 + 10 * 64 + 10 * 2048, 0},
      {"x bgcolor=gray", 0, 1 + 23 * 64 + 23 * 2048, 0},
      {"x bgcolor=Fuchsia", 0, 1 + 14 * 64 + 14 * 2048, 0},
      {"align=center bgcolor=navy border=2 x", 2, 1 + 18 * 64 + 18 * 2048, all(medium)},
  };
  for (const Case& c : cases) {
    const Parsed p(build(c.text));
    EXPECT_EQ(p.label(0, 0), "x") << c.text;
    EXPECT_EQ(p.alignment(0, 0), c.alignment) << c.text;
    EXPECT_EQ(p.background(0, 0), c.background) << c.text;
    EXPECT_EQ(p.border(0, 0), c.border) << c.text;
  }
}

TEST(SheetWriter, FontAttributesMakeCustomFonts) {
  struct Case {
    const char* text;
    const char* name;
    unsigned height, options, colour;
  };
  // Heights are twenty times the size, so 14 gives 280 and the default 200 is 10. Underscores and
  // hyphens in font names become spaces.
  const Case cases[] = {
      {"x font=Times_New_Roman", "Times New Roman", 200, 0, 0x7FFF},
      {"x font=Courier-New font-size=14", "Courier New", 280, 0, 0x7FFF},
      {"x font-size=12", "Verdana", 240, 0, 0x7FFF},  // the default font given to the table
      {"x font-style=bold,italic", "Verdana", 200, 3, 0x7FFF},
      {"x font-style=underlined+strike", "Verdana", 200, 12, 0x7FFF},
      {"x color=red", "Verdana", 200, 0, 2},
      {"x color=cyan", "Verdana", 200, 0, 7},
      {"x color=navy", "Verdana", 200, 0, 18},  // a background name works for text too
      {"x font=Arial font-style=italic font-size=11", "Arial", 220, 2, 0x7FFF},
  };
  for (const Case& c : cases) {
    // Verdana is the table's default font, used whenever a font attribute names no font. Each case
    // adds exactly one custom font, at index 5.
    const Parsed p(build(c.text, {"", "\t", "Verdana"}));
    ASSERT_EQ(p.font_index(0, 0), 5u) << c.text;
    EXPECT_EQ(p.font_name(5), c.name) << c.text;
    EXPECT_EQ(p.font_height(5), c.height) << c.text;
    EXPECT_EQ(p.font_options(5), c.options) << c.text;
    EXPECT_EQ(p.font_colour(5), c.colour) << c.text;
    EXPECT_EQ(p.label(0, 0), "x") << c.text;
  }
  // color=black needs no custom font, so the cell keeps format 0.
  const Parsed black(build("x color=black"));
  EXPECT_EQ(u16(black.cell(0, 0)->data, 4), 0u) << "black text is the default: no font, no format";
  const Parsed plain(build("x font-style=italic"));
  EXPECT_EQ(plain.font_index(0, 0), 2u) << "italic Arial is built in";
}

TEST(SheetWriter, FontsAndFormatsAreShared) {
  // Equal attribute sets share entries: a, b and c share font 5, but b's alignment gives it its
  // own cell format. font-size=9 on Tahoma makes font 6.
  const Parsed p(build("a font=Tahoma\tb font=Tahoma align=right\tc font=Tahoma\r\n"
                       "d font=Tahoma font-size=9\te border=1\tf border=2\tg border=1"));
  EXPECT_EQ(p.count(0x0231), 6u);
  EXPECT_EQ(p.font_index(0, 0), 5u);
  EXPECT_EQ(p.font_index(0, 1), 5u);
  EXPECT_EQ(p.font_index(1, 0), 6u);
  EXPECT_EQ(u16(p.cell(0, 0)->data, 4), u16(p.cell(0, 2)->data, 4));
  EXPECT_NE(u16(p.cell(0, 0)->data, 4), u16(p.cell(0, 1)->data, 4));
  // The line style is part of the format: a thin and a medium border stay apart.
  EXPECT_NE(u16(p.cell(1, 1)->data, 4), u16(p.cell(1, 2)->data, 4));
  EXPECT_EQ(u16(p.cell(1, 1)->data, 4), u16(p.cell(1, 3)->data, 4));
  // Five added formats: one for a and c, one each for b, d and f, and one shared by the thin
  // borders e and g.
  EXPECT_EQ(p.xfs.size(), 16u + 5u);
}

TEST(SheetWriter, WidthsBecomeOneColumnRecordEach) {
  sheet::Hooks hooks;
  hooks.char_width = 7;
  // With char_width 7, a width in pixels becomes whole characters times 250. 14 gives 2 and 70
  // gives 10, while 2000 gives 285, held at 255.
  const Parsed p(build("x width=200\ty width=-5\tz width=14\r\nw width=2000\tv width=70", {}, hooks));
  std::map<unsigned, unsigned> widths;
  for (const Record& r : p.records)
    if (r.type == 0x007D) {
      // Each width record covers one column, with its first and last column equal and its last six
      // bytes zero.
      EXPECT_EQ(u16(r.data, 0), u16(r.data, 2));
      EXPECT_EQ(r.data.substr(6), std::string(6, '\0'));
      widths[u16(r.data, 0)] = u16(r.data, 4);
    }
  // Column A: the later width wins, held at 255 characters; B: a negative width is none.
  EXPECT_EQ(widths, (std::map<unsigned, unsigned>{{0, 255 * 250}, {1, 10 * 250}, {2, 2 * 250}}));
  EXPECT_EQ(p.label(0, 0), "x");
  EXPECT_EQ(u16(p.cell(0, 0)->data, 4), 0u) << "a width is no format";
  const Parsed one_width(build("x width=200", {}, hooks));
  EXPECT_EQ(one_width.count(0x007D), 1u);
  // The width record sits just before the text cell and the closing record. 200 / 7 is 28 whole
  // characters, and 28 * 250 = 7000.
  EXPECT_EQ(u16(one_width.records[one_width.records.size() - 3].data, 4), 7000u);
}

TEST(SheetWriter, AttributeOnlyCellIsAFormattedBlank) {
  // Attributes without text still write a blank record so the background shows. A lone space
  // writes a blank with format 0.
  const Parsed p(build("bgcolor=yellow\t \tx"));
  const Record* r = p.cell(0, 0);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->type, 0x0201u);
  EXPECT_EQ(p.background(0, 0), 1u + 13 * 64 + 13 * 2048);
  ASSERT_NE(p.cell(0, 1), nullptr);
  EXPECT_EQ(p.cell(0, 1)->type, 0x0201u) << "a single space is a blank";
  EXPECT_EQ(u16(p.cell(0, 1)->data, 4), 0u);
}

TEST(SheetWriter, MalformedAttributesAndUnknownColoursAreRefused) {
  struct Case {
    const char* text;
    const char* reason;
  };
  // Errors name the cell in A1 form. A known attribute name with a bad value is refused, unlike
  // words that only resemble attributes.
  const Case cases[] = {
      {"x bgcolor=orange", "Cell A1: unknown colour \"orange\" in \"bgcolor=\""},
      {"x color=beige", "Cell A1: unknown colour \"beige\" in \"color=\""},
      {"x align=middle", "Cell A1: malformed attribute \"align=middle\""},
      {"x border=9", "Cell A1: malformed attribute \"border=9\""},
      {"x width=wide", "Cell A1: malformed attribute \"width=wide\""},
      {"x width=", "Cell A1: malformed attribute \"width=\""},
      {"x font=", "Cell A1: malformed attribute \"font=\""},
      {"x font-style=heavy", "Cell A1: malformed attribute \"font-style=heavy\""},
      {"x font-size=500", "Cell A1: font size \"500\" is not a whole number from 0 to 409"},
      {"x font-size=1.5", "Cell A1: font size \"1.5\" is not a whole number from 0 to 409"},
  };
  for (const Case& c : cases) EXPECT_EQ(refusal(c.text), c.reason);
  // The bad cell is the second column of the second row, so the message names B2.
  EXPECT_EQ(refusal("ok\tok\r\nok\tx bgcolor=rot"), "Cell B2: unknown colour \"rot\" in \"bgcolor=\"");
  // Words that only look like attributes stay text.
  const Parsed p(build("a=b\tcolour=red\tx=1"));
  EXPECT_EQ(p.label(0, 0), "a=b");
  EXPECT_EQ(p.label(0, 1), "colour=red");
}

// ---- Separators ----------------------------------------------------------------------------

TEST(SheetWriter, SeparatorsAreChosenByTheText) {
  struct Case {
    const char* table;
    sheet::TableOptions options;
    int rows;
    const char* b2;
  };
  // Without options the separators are taken from the text, with a tab chosen over a comma when
  // both appear. A line may end with CRLF, LF or CR.
  const Case cases[] = {
      {"a\tb\r\nc\td", {}, 2, "d"},
      {"a,b\nc,d", {}, 2, "d"},
      {"a|b\rc|d", {}, 2, "d"},
      {"a\tb,x\nc\td,y", {}, 2, "d,y"},       // a tab wins over ","
      {"a;;b##c;;d", {"##", ";;", ""}, 2, "d"},  // separators of several characters
      {"a,b\r\nc,d\r\n", {}, 3, "d"},           // a closing separator adds an empty row
  };
  for (const Case& c : cases) {
    sheet::Workbook book;
    std::string error;
    int rows = 0;
    // The row count includes the empty row that a closing row separator adds.
    ASSERT_TRUE(sheet::add_table(&book, c.table, c.options, &error, &rows)) << error;
    EXPECT_EQ(rows, c.rows) << c.table;
    EXPECT_EQ(Parsed(book.encode()).label(1, 1), c.b2) << c.table;
  }
  // The row separator is found before the column separator: "\n" in "\r\n" stays a row break.
  EXPECT_EQ(Parsed(build("a\r\nb", {"\r\n", "\n", ""})).label(1, 0), "b");
  // Empty cells write nothing.
  const Parsed gaps(build("a,,c\n\n,e"));
  EXPECT_EQ(gaps.cell(0, 1), nullptr);
  EXPECT_EQ(gaps.label(0, 2), "c");
  EXPECT_EQ(gaps.label(2, 1), "e");
}

// ---- Formulas ------------------------------------------------------------------------------

TEST(SheetWriter, FormulasAreWrittenLeftToRight) {
  struct Case {
    const char* text;
    std::string tokens;
  };
  using std::string;
  // Tokens follow the text from left to right with no precedence, so =A1+B1*2 becomes (A1+B1)*2.
  // That is why the add and the parentheses token come before the 2.
  const Case cases[] = {
      // ref A1, ref B1, add, parentheses, integer 2, multiply
      {"=A1+B1*2", string("\x44\x00\xC0\x00" "\x44\x00\xC0\x01" "\x03" "\x15" "\x1E\x02\x00" "\x05", 14)},
      {"= b12 - 3", string("\x44\x0B\xC0\x01" "\x1E\x03\x00" "\x04", 8)},
      {"=$A$1", string("\x64\x00\x00\x00", 4)},
      {"=A$2", string("\x64\x01\x40\x00", 4)},
      {"=$A2", string("\x64\x01\x80\x00", 4)},
      {"=IV16384", string("\x44\xFF\xFF\xFF", 4)},
      {"=1.5^2", string("\x1F\x00\x00\x00\x00\x00\x00\xF8\x3F" "\x1E\x02\x00" "\x07", 13)},
      {"=70000", string("\x1F\x00\x00\x00\x00\x00\x17\xF1\x40", 9)},
      {"=A1&B1", string("\x44\x00\xC0\x00" "\x44\x00\xC0\x01" "\x08", 9)},
      {"=A1<B1", string("\x44\x00\xC0\x00" "\x44\x00\xC0\x01" "\x09", 9)},
      {"=A1!B1", string("\x44\x00\xC0\x00" "\x44\x00\xC0\x01" "\x0E", 9)},
  };
  for (const Case& c : cases) {
    const Parsed p(build(c.text));
    const Record* r = p.cell(0, 0);
    ASSERT_NE(r, nullptr) << c.text;
    ASSERT_EQ(r->type, 0x0206u) << c.text;
    // A formula record carries eight zero bytes of result from offset 6, the value 3 at 14 and the
    // token length at 16, with the tokens from 18.
    EXPECT_EQ(r->data.substr(6, 8), string(8, '\0'));
    EXPECT_EQ(u16(r->data, 14), 3u);
    EXPECT_EQ(u16(r->data, 16), c.tokens.size()) << c.text;
    EXPECT_EQ(r->data.substr(18), c.tokens) << c.text;
  }
  // What cannot be written as a formula is kept as its text.
  for (const char* text : {"=SUM(A1:A2)", "=A1+", "=", "=hello", "==", "=A0", "=A16385", "=1E5", "=ABC1", "=1.2.3"}) {
    // Functions, ranges, dangling operators, rows 0 and 16385, exponents, three-letter columns and
    // a second point are all kept as text.
    const Parsed p(build(text, {"\n", "\t", ""}));
    EXPECT_EQ(p.label(0, 0), text);
  }
  // =1 followed by 32 times +1 is 1 + 64 = 65 tokens and stays text. With 31 repeats, 63 tokens
  // still make a formula.
  const std::string long_formula = "=1" + repeat("+1", 32);  // 65 tokens
  EXPECT_EQ(Parsed(build(long_formula)).label(0, 0), long_formula);
  EXPECT_EQ(Parsed(build("=1" + repeat("+1", 31))).cell(0, 0)->type, 0x0206u);
}

// ---- Limits and their errors ---------------------------------------------------------------

TEST(SheetWriter, CellsOutsideTheSheetAreRefused) {
  // 16383 line feeds put "last" on row index 16383, the last of 16384 rows. One more row is
  // refused, and the message gives it as 1-based row 16385.
  std::string table = repeat("\n", 16383) + "last";
  const Parsed p(build(table));
  EXPECT_EQ(p.label(16383, 0), "last");
  EXPECT_EQ(refusal(table + "\nbeyond"),
            "Cell at row 16385, column 1 lies outside the worksheet (rows 1 to 16384, columns A to IV)");
  // 255 commas put IV in column index 255, the last column; one more is reported as column 257.
  const std::string wide = repeat(",", 255) + "IV";
  EXPECT_EQ(Parsed(build(wide)).label(0, 255), "IV");
  EXPECT_EQ(refusal(wide + ",beyond"),
            "Cell at row 1, column 257 lies outside the worksheet (rows 1 to 16384, columns A to IV)");
  EXPECT_EQ(Parsed(build(wide + ",")).count(0x0204), 1u) << "an empty cell beyond the last column is harmless";

  sheet::Workbook book;
  std::string error;
  sheet::CellFields cell;
  cell.text = "x";
  // add_cell checks a negative row and column 256 itself, without add_table, and adds nothing for
  // either.
  cell.row = -1;
  EXPECT_FALSE(book.add_cell(cell, &error));
  cell.row = 0;
  cell.column = 256;
  EXPECT_FALSE(book.add_cell(cell, &error));
  EXPECT_EQ(book.cell_count(), 0u);
}

TEST(SheetWriter, FullTablesAreErrorsNotSilentLosses) {
  std::string table;
  // 64 distinct font names: the one on row 64 overflows the 63 custom fonts.
  for (int i = 0; i < 64; ++i) table += "x font=F" + std::to_string(i) + "\n";
  std::string error = refusal(table);
  EXPECT_EQ(error, "Cell A64: the font table is full (63 fonts beside the built-in ones)");

  // 64 formats fit (16 alignments and backgrounds are enough to tell them apart).
  const char* colours[] = {"black", "white", "red", "lime", "blue", "yellow", "pink", "cyan",
                           "maroon", "green", "navy", "olive", "purple", "teal", "silver", "gray"};
  const char* aligns[] = {"align=left", "align=right", "align=center", "border=1"};
  table.clear();
  for (const char* a : aligns)
    for (const char* c : colours) table += std::string("x ") + a + " bgcolor=" + c + "\n";
  sheet::Workbook book;
  ASSERT_TRUE(sheet::add_table(&book, table, {}, &error)) << error;
  // Four alignment or border choices times sixteen backgrounds make 64 distinct formats, exactly
  // filling the table.
  EXPECT_EQ(book.format_count(), 64u);
  EXPECT_EQ(refusal(table + "x border=2"), "Cell A65: the format table is full (64 formats)");
  // The same book is reused: a combination already in the table needs no new entry, so it is still
  // accepted.
  EXPECT_TRUE(sheet::add_table(&book, "x align=left bgcolor=red", {}, &error)) << "a format already there is shared";
}

TEST(SheetWriter, LongTextIsCutWithANote) {
  sheet::Hooks hooks;
  std::vector<std::string> notes;
  hooks.note = [&](std::string_view line) { notes.emplace_back(line); };
  // 300 characters, cut to the first 255 with one note in the log's indented WARNING form.
  const std::string text = repeat("abcdefghij", 30);
  const Parsed p(build(text, {}, hooks));
  EXPECT_EQ(p.label(0, 0), text.substr(0, 255));
  EXPECT_EQ(notes, std::vector<std::string>{"    WARNING: Cell A1: text cut to 255 characters"});
}

TEST(SheetWriter, TenMegabyteTables) {
  // 16,384 rows of three 200-character texts: about 10 MB in, about 10 MB out.
  const std::string cell = repeat("abcdefghij", 20);
  const std::string row = cell + "\t" + cell + "\t" + cell + "\r\n";
  std::string table = repeat(row, sheet::kMaxRows);
  // Drops the final CRLF so exactly kMaxRows rows are read, with no empty row after them.
  table.resize(table.size() - 2);
  ASSERT_GT(table.size(), 9'000'000u);
  sheet::Workbook book;
  std::string error;
  ASSERT_TRUE(sheet::add_table(&book, table, {}, &error)) << error;
  EXPECT_EQ(book.cell_count(), 3u * sheet::kMaxRows);
  // The output is larger than the input, since each 200-character cell also gets a record header,
  // its position, format and length.
  EXPECT_GT(book.encode().size(), table.size());
  EXPECT_EQ(refusal(table + "\r\n" + row),
            "Cell at row 16385, column 1 lies outside the worksheet (rows 1 to 16384, columns A to IV)");
}

TEST(SheetWriter, AddCellChecksItsFields) {
  sheet::Workbook book;
  std::string error;
  sheet::CellFields cell;
  cell.text = "x";
  // add_cell takes a number format only as the text of a built-in one, and seven decimals is not
  // among them.
  cell.number_format = "0.0000000";
  EXPECT_FALSE(book.add_cell(cell, &error));
  EXPECT_EQ(error, "Cell A1: number format \"0.0000000\" is not a built-in format");
  cell.number_format = {};
  cell.background = 40;
  EXPECT_FALSE(book.add_cell(cell, &error));
  EXPECT_EQ(error, "Cell A1: background colour 40 is out of range (0 to 31)");
  cell = {};
  // date_text goes through the date reader; when that fails no cell is added, as cell_count shows.
  cell.date_text = "someday";
  EXPECT_FALSE(book.add_cell(cell, &error));
  EXPECT_EQ(error, "Cell A1: \"someday\" is not a date");
  EXPECT_EQ(book.cell_count(), 0u);
  cell.row = 2;
  cell.column = 3;
  // Row 2 and column 3 are zero-based here, so the number comes back at (2, 3) of the parsed
  // records.
  cell.date_text = "12/25/2009";
  cell.number_format = "yyyy-mm-dd";
  ASSERT_TRUE(book.add_cell(cell, &error));
  const Parsed p(book.encode());
  EXPECT_EQ(p.number(2, 3), 40172);
  EXPECT_EQ(p.number_format(2, 3), "yyyy-mm-dd");
}

// ---- Dates ---------------------------------------------------------------------------------

TEST(SheetDates, SerialsMatchTheVariableServices) {
  struct Case {
    const char* text;
    double serial;  // 0: not a date
  };
  // Serial 60 is skipped: 2/28/1900 is 59, 3/1/1900 is 61, and 2/29/1900 is refused. Years 00 to
  // 49 land in the 2000s (1/1/49 is 54424, after 2000's 36526), years from 50 in the 1900s, and
  // years before 1900 are refused.
  const Case cases[] = {
      {"12/25/2009", 40172}, {"1/1/1900", 1},   {"2/28/1900", 59},  {"3/1/1900", 61},
      {"1/1/2000", 36526},   {"12/31/9999", 2958465}, {"1/1/49", 54424}, {"1/1/50", 18264},
      {"2000/2/29", 36585},  {"2/29/1900", 0},  {"2/29/2001", 0},   {"13/1/2009", 0},
      {"0/1/2009", 0},       {"1/1/1899", 0},   {"1//2009", 0},     {"1/1", 0},
  };
  for (const Case& c : cases) {
    double serial = 0;
    EXPECT_EQ(sheet::default_date_serial(c.text, &serial), c.serial != 0) << c.text;
    if (c.serial != 0) {
      EXPECT_EQ(serial, c.serial) << c.text;
    }
  }
  // From 1 March 1900 on, every day agrees with the program's own date serials.
  for (int y = 1900; y <= 2100; y += 7)
    for (int m = 1; m <= 12; ++m)
      for (int d = 1; d <= 28; d += 9) {
        // Days before March 1900 are left out, since the sheet serials skip 60 there.
        if (y == 1900 && m < 3) continue;
        double ours = 0;
        ASSERT_TRUE(sheet::date_serial(y, m, d, &ours));
        EXPECT_EQ(ours, vars::dates::serial_from_date(y, m, d)) << y << "-" << m << "-" << d;
      }
}

TEST(SheetDates, PlainNumberReading) {
  struct Case {
    const char* text;
    bool ok;
    double value;
  };
  // Plain numbers allow a leading $, thousands commas, surrounding spaces, a sign, and a point at
  // either end. A sign inside the number, an inner space or a sign alone is refused.
  const Case cases[] = {{"$1,234.50", true, 1234.5}, {" -2.5 ", true, -2.5}, {"+3", true, 3},
                        {".5", true, 0.5},           {"5.", true, 5},        {"1-2", false, 0},
                        {"1 2", false, 0},           {"-", false, 0},        {"", false, 0}};
  for (const Case& c : cases) {
    double v = 0;
    EXPECT_EQ(sheet::default_number_value(c.text, &v), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(v, c.value) << c.text;
    }
  }
}

// ---- Writing the file ----------------------------------------------------------------------

TEST(SheetFile, WritesThroughMissingFoldersAndReplacesWhole) {
  TempFolder dir;
  const std::string path = dir.file("new/deeper/book.xls");
  std::vector<std::string> notes;
  sheet::Hooks hooks;
  hooks.note = [&](std::string_view line) { notes.emplace_back(line); };
  std::string error;
  EXPECT_EQ(sheet::write_table(path, "a,b\r\n1,2.5 font=Tahoma font-size=9 color=red", {}, hooks, &error), 4) << error;
  // Adding a custom font logs one note with its name, size, style and colour index; red is colour
  // 2, as FontAttributesMakeCustomFonts also shows.
  EXPECT_EQ(notes, std::vector<std::string>{"    Adding Custom FONT: \"Tahoma\" size=9, style=0, color=2"});
  const std::string first = read_bytes(path);
  EXPECT_EQ(Parsed(first).label(0, 1), "b");

  // A build that fails leaves the earlier file as it was.
  EXPECT_EQ(sheet::write_table(path, "x bgcolor=plaid", {}, hooks, &error), 0);
  // The refused colour stops the write before the file is touched, so its bytes are still those of
  // the first write.
  EXPECT_EQ(read_bytes(path), first);
  EXPECT_EQ(sheet::write_table(path, "", {}, hooks, &error), 0);
  EXPECT_EQ(error, "No table data provided");
  // An empty table and an empty path each fail with 0 and an error text, and neither changes the
  // existing file.
  EXPECT_EQ(sheet::write_table("", "x", {}, hooks, &error), 0);
  EXPECT_EQ(error, "No workbook name provided");
  EXPECT_EQ(read_bytes(path), first);

  // A later successful write replaces the file as a whole.
  EXPECT_EQ(sheet::write_table(path, "only", {}, {}, &error), 3);
  EXPECT_EQ(Parsed(read_bytes(path)).label(0, 0), "only");
  // After all the writes only book.xls may be in the folder.
  for (const auto& entry : fs::directory_iterator(dir.path() / "new/deeper"))
    EXPECT_EQ(entry.path().filename(), "book.xls") << "no temporary file is left behind";
}

TEST(SheetFile, AFailedWriteLeavesNoTemporaryFile) {
  TempFolder dir;
  // A folder standing where the file should go makes the write fail.
  fs::create_directories(dir.path() / "taken.xls");
  std::string error;
  EXPECT_EQ(sheet::write_table(dir.file("taken.xls"), "x", {}, {}, &error), 0);
  EXPECT_EQ(error.rfind("Cannot write the workbook file \"" + dir.file("taken.xls") + "\": ", 0), 0u) << error;
  EXPECT_TRUE(fs::is_directory(dir.path() / "taken.xls"));
  size_t entries = 0;
  // Counts every entry other than that folder, so a temporary file left beside it would show.
  for (const auto& entry : fs::directory_iterator(dir.path())) entries += entry.path().filename() != "taken.xls";
  EXPECT_EQ(entries, 0u);

  sheet::Workbook book;
  sheet::CellFields cell;
  cell.text = "x";
  ASSERT_TRUE(book.add_cell(cell, &error));
  EXPECT_FALSE(book.write(dir.file("taken.xls"), &error));
  EXPECT_EQ(book.cell_count(), 0u) << "the tables are emptied after a failed write too";
}

// ---- Reading a cell back -------------------------------------------------------------------

sheet::CellValue read_from(std::string_view bytes, int sheet_number, const char* ref) {
  // parse_cell_reference gives a 1-based column and row, which read_cell_from takes along with a
  // sheet counted from 1.
  int column = 0, row = 0;
  EXPECT_TRUE(sheet::parse_cell_reference(ref, &column, &row)) << ref;
  sheet::CellValue value;
  std::string error;
  EXPECT_TRUE(sheet::read_cell_from(bytes, sheet_number, column, row, &value, &error)) << ref << ": " << error;
  return value;
}

std::string read_error(std::string_view bytes, int sheet_number, int column, int row) {
  sheet::CellValue value;
  std::string error;
  EXPECT_FALSE(sheet::read_cell_from(bytes, sheet_number, column, row, &value, &error));
  return error;
}

TEST(SheetReader, CellReferences) {
  struct Case {
    const char* text;
    int column, row;  // 0: refused
  };
  // A reference is column letters in either case followed by a row. Two letters reach ZZ (702),
  // and rows go up to 65536. Sheet names, ranges, $ signs, spaces, three letters, a leading digit
  // and an overlong row are refused.
  const Case cases[] = {{"B12", 2, 12},  {"a1", 1, 1},    {"AA1", 27, 1},  {"zz9", 702, 9},
                        {"IV65536", 256, 65536},           {"A0", 0, 0},    {"Sheet1!A1", 0, 0},
                        {"A1:B2", 0, 0}, {"ABC1", 0, 0},  {"1A", 0, 0},    {"A", 0, 0},
                        {"", 0, 0},      {"$A$1", 0, 0},  {"A1 ", 0, 0},   {"A1234567890", 0, 0}};
  for (const Case& c : cases) {
    int column = -1, row = -1;
    EXPECT_EQ(sheet::parse_cell_reference(c.text, &column, &row), c.column != 0) << c.text;
    if (c.column) {
      EXPECT_EQ(column, c.column) << c.text;
      EXPECT_EQ(row, c.row) << c.text;
    }
  }
  EXPECT_EQ(sheet::cell_name(2, 12), "B12");
  EXPECT_EQ(sheet::cell_name(256, 1), "IV1");
  // cell_name does not stop at column 256: 257 gives IW.
  EXPECT_EQ(sheet::cell_name(257, 3), "IW3");
}

TEST(SheetReader, ReadsBackWhatTheWriterWrote) {
  std::string table;
  // Row n holds "row n" and (n - 1) * 3 + 0.5, so B300 is 299 * 3 + 0.5 = 897.5.
  for (int r = 0; r < 300; ++r) table += "row " + std::to_string(r + 1) + "\t" + std::to_string(r * 3) + ".5\r\n";
  // Row 301 mixes a date, a text with quotes and bytes that resemble record headers, a formula,
  // and a currency value with an attribute.
  table += "12/25/2009\t\"quoted\" text with \x03\x02 record-like bytes\t=A1+1\t$2.50 align=right";
  const std::string bytes = build(table);
  EXPECT_EQ(read_from(bytes, 1, "A1").text, "row 1");
  EXPECT_TRUE(read_from(bytes, 1, "A1").is_text);
  // Rows 45 and 301 share their low byte (row indexes 44 and 300).
  EXPECT_EQ(read_from(bytes, 1, "A45").text, "row 45");
  EXPECT_EQ(read_from(bytes, 1, "A300").text, "row 300");
  EXPECT_EQ(read_from(bytes, 1, "B300").number, 897.5);
  EXPECT_FALSE(read_from(bytes, 1, "B300").is_text);
  // A301 is the date cell: 12/25/2009 comes back as serial 40172.
  EXPECT_EQ(read_from(bytes, 1, "A301").number, 40172);
  EXPECT_EQ(read_from(bytes, 1, "B301").text, "\"quoted\" text with \x03\x02 record-like bytes");
  EXPECT_EQ(read_from(bytes, 1, "C301").number, 0) << "a formula keeps 0 until a spreadsheet computes it";
  EXPECT_EQ(read_from(bytes, 1, "D301").number, 2.5);
  // Errors use 1-based references, so column 3, row 1 is C1. A row past the table and a cell with
  // only a background are both reported as empty.
  EXPECT_EQ(read_error(bytes, 1, 3, 1), "Cell C1 of worksheet 1 is empty");
  EXPECT_EQ(read_error(bytes, 1, 1, 302), "Cell A302 of worksheet 1 is empty");
  EXPECT_EQ(read_error(bytes, 2, 1, 1), "The workbook file has no worksheet 2");
  EXPECT_EQ(read_error(bytes, 0, 1, 1), "There is no sheet 0 (the first is 1)");
  // Reading accepts 256 columns and 65536 rows, more rows than the writer's 16384.
  EXPECT_EQ(read_error(bytes, 1, 257, 1), "There is no cell at column 257, row 1 (columns 1 to 256, rows 1 to 65536)");
  EXPECT_EQ(read_error(build("bgcolor=red"), 1, 1, 1), "Cell A1 of worksheet 1 is empty");
}

// Records of the later editions, made by hand: BOF of the fifth edition, a BOOLERR, RK forms.
std::string record(unsigned type, std::string_view data) {
  // Frames data the way the reader expects: the type and the length as two little-endian bytes
  // each, then the data.
  std::string out;
  out.push_back(char(type & 0xFF));
  out.push_back(char(type >> 8));
  out.push_back(char(data.size() & 0xFF));
  out.push_back(char(data.size() >> 8));
  out.append(data);
  return out;
}

std::string le16(unsigned v) { return std::string{char(v & 0xFF), char(v >> 8)}; }
std::string le32(uint32_t v) { return le16(v & 0xFFFF) + le16(v >> 16); }

TEST(SheetReader, HandMadeRecordsOfLaterEditions) {
  // The first records of a sheet and of the globals differ in their second word, 0x0010 and
  // 0x0005. The 0x0020 one below opens the chart whose cells must be skipped.
  const std::string bof8 = record(0x0809, le16(0x0600) + le16(0x0010) + std::string(12, '\0'));
  const std::string globals = record(0x0809, le16(0x0600) + le16(0x0005) + std::string(12, '\0'));
  const std::string eof = record(0x000A, "");
  // Every hand-made cell uses format index 15 after its row and column.
  auto cell = [](unsigned type, int row, int col, std::string_view rest) {
    return record(type, le16(row) + le16(col) + le16(15) + std::string(rest));
  };
  // The shared strings: "alpha", then "beta" whose characters run on in a CONTINUE record in
  // two-byte form, then a rich text with runs.
  const std::string sst = record(0x00FC, le32(3) + le32(3) + le16(5) + std::string("\0alpha", 6) + le16(4) +
                                             std::string("\0be", 3)) +
                          record(0x003C, std::string("\x01t\0a\0", 5) + le16(3) + std::string("\x08", 1) + le16(1) +
                                             "xyz" + le32(0));
  std::string stream = globals + sst + eof;
  stream += bof8;
  // An embedded chart's records are not the sheet's.
  stream += record(0x0809, le16(0x0600) + le16(0x0020) + std::string(12, '\0')) + cell(0x0203, 0, 0, std::string(8, '\x11')) + eof;
  // Shared-string cells: index 1 is beta, joined across the CONTINUE record, and index 2 is the
  // rich text xyz, whose runs are skipped.
  stream += cell(0x00FD, 0, 0, le32(1));
  stream += cell(0x00FD, 0, 1, le32(2));
  // A value byte and a kind byte: 1 with kind 0 reads as TRUE, 7 with kind 1 as #DIV/0!.
  stream += cell(0x0205, 1, 0, std::string("\x01\x00", 2));
  stream += cell(0x0205, 1, 1, std::string("\x07\x01", 2));
  // RK values keep the number above two flag bits. Flag 2 is an integer and 3 an integer divided
  // by 100, so 12345 gives 123.45; without flags, the bits are the top of a double.
  stream += cell(0x027E, 2, 0, le32((uint32_t(-123) << 2) | 2));       // integer
  stream += cell(0x027E, 2, 1, le32((12345u << 2) | 3));                // integer / 100
  stream += cell(0x027E, 2, 2, le32(0x3FF80000u));                      // 1.5, the high half of a double
  // One record holds several cells: row 3, first column 4, the values 7 and 8, last column 5. So
  // E4 and F4 are filled and G4 is not.
  stream += record(0x00BD, le16(3) + le16(4) + le16(15) + le32((7u << 2) | 2) + le16(15) + le32((8u << 2) | 2) + le16(5));
  // Three characters in two-byte form: Ω has no 8-bit form and reads as ?, while € comes back as
  // byte 0x80.
  stream += cell(0x0204, 4, 0, le16(3) + std::string("\x01\xA9\x03\xAC\x20\x41\x00", 7));  // "Ω€A" in two-byte form
  // Formula cells with stored results: a string result whose text follows in its own record, a
  // boolean TRUE, and an error read as #N/A.
  stream += cell(0x0006, 5, 0, std::string(6, '\0') + le16(0xFFFF) + le16(3) + le32(0)) + record(0x0207, le16(2) + std::string("\0ok", 3));
  stream += cell(0x0006, 5, 1, std::string("\x01\x00\x01\x00\x00\x00", 6) + le16(0xFFFF) + le16(3) + le32(0));
  stream += cell(0x0006, 5, 2, std::string("\x02\x00\x2A\x00\x00\x00", 6) + le16(0xFFFF) + le16(3) + le32(0));
  stream += eof;
  // A second sheet, so sheet 2 finds 2 in A1 and sheet 3 is missing.
  stream += bof8 + cell(0x027E, 0, 0, le32((2u << 2) | 2)) + eof;

  // A1 must come from the sheet's own record, not the chart's number cell at the same place.
  EXPECT_EQ(read_from(stream, 1, "A1").text, "beta");
  EXPECT_EQ(read_from(stream, 1, "B1").text, "xyz");
  EXPECT_EQ(read_from(stream, 1, "A2").text, "TRUE");
  EXPECT_EQ(read_from(stream, 1, "B2").text, "#DIV/0!");
  EXPECT_EQ(read_from(stream, 1, "A3").number, -123);
  EXPECT_EQ(read_from(stream, 1, "B3").number, 123.45);
  EXPECT_EQ(read_from(stream, 1, "C3").number, 1.5);
  EXPECT_EQ(read_from(stream, 1, "E4").number, 7);
  EXPECT_EQ(read_from(stream, 1, "F4").number, 8);
  EXPECT_EQ(read_error(stream, 1, 7, 4), "Cell G4 of worksheet 1 is empty");
  EXPECT_EQ(read_from(stream, 1, "A5").text, "?\x80" "A");
  EXPECT_EQ(read_from(stream, 1, "A6").text, "ok");
  EXPECT_EQ(read_from(stream, 1, "B6").text, "TRUE");
  EXPECT_EQ(read_from(stream, 1, "C6").text, "#N/A");
  EXPECT_EQ(read_from(stream, 2, "A1").number, 2);
  EXPECT_EQ(read_error(stream, 3, 1, 1), "The workbook file has no worksheet 3");
  // The fourth edition: a bare stream, 8-bit texts, its own formula record.
  const std::string biff4 = record(0x0409, le16(0) + le16(0x0010) + le16(0)) + cell(0x0204, 0, 0, le16(2) + "hi") +
                            cell(0x0406, 0, 1, std::string("\0\0\0\0\0\0\x45\x40", 8) + le16(3) + le16(0)) + eof;
  // Its text cell has a two-byte length and the characters with no option byte, unlike the
  // two-byte form above.
  EXPECT_EQ(read_from(biff4, 1, "A1").text, "hi");
  EXPECT_EQ(read_from(biff4, 1, "B1").number, 42);
  // Enciphered records are not read as cells.
  EXPECT_EQ(read_error(globals + record(0x002F, std::string(6, '\x11')) + eof + bof8 + cell(0x0203, 0, 0, std::string(8, '\0')) + eof, 1, 1, 1),
            "The workbook file is protected by a password");
  // A LABELSST past the end of the table is damage, not a crash.
  std::string bad = globals + sst + eof + bof8 + cell(0x00FD, 0, 0, le32(9)) + eof;
  // String index 9 against a table of three strings gives a damage error.
  EXPECT_EQ(read_error(bad, 1, 1, 1), "The workbook file is damaged (a cell record cannot be read)");
}

// The files other programs wrote (see tests/fixtures/sheet/make_fixtures.py), read cell by
// cell against what xlrd read from them: the eighth edition with its shared strings over
// several records, a small one kept in the container's mini stream, the fifth edition, and a
// file that holds both.
TEST(SheetReader, FilesOtherProgramsWrote) {
  // The fixtures are found through ZELKO_SOURCE_DIR, not the working folder.
  const fs::path dir = fs::path(ZELKO_SOURCE_DIR) / "tests/fixtures/sheet";
  std::ifstream in(dir / "expected.tsv");
  std::string line;
  // The first line is a heading and is skipped.
  std::getline(in, line);
  std::map<std::string, std::string> files;
  std::map<std::string, int> checked;
  while (std::getline(in, line)) {
    std::vector<std::string> f;
    std::stringstream split(line);
    for (std::string field; std::getline(split, field, '\t');) f.push_back(field);
    ASSERT_EQ(f.size(), 5u) << line;
    // Each file is read once and kept by name for all its rows.
    if (!files.count(f[0])) files[f[0]] = read_bytes(dir / f[0]);
    const sheet::CellValue v = read_from(files[f[0]], std::stoi(f[1]), f[2].c_str());
    const std::string where = f[0] + " sheet " + f[1] + " " + f[2];
    // Kind n compares numbers, kind x carries its text as hexadecimal pairs that are decoded here,
    // and any other kind is plain text.
    if (f[3] == "n") {
      EXPECT_FALSE(v.is_text) << where;
      EXPECT_EQ(v.number, std::strtod(f[4].c_str(), nullptr)) << where;
    } else {
      std::string want = f[4];
      if (f[3] == "x") {
        want.clear();
        for (size_t i = 0; i + 1 < f[4].size(); i += 2) want.push_back(char(std::stoi(f[4].substr(i, 2), nullptr, 16)));
      }
      EXPECT_TRUE(v.is_text) << where;
      EXPECT_EQ(v.text, want) << where;
    }
    ++checked[f[0]];
  }
  EXPECT_EQ(checked.size(), 4u);
  // Each of the four files must have had many cells checked: more than 200, or more than 5 for the
  // small one.
  for (const auto& [name, n] : checked) EXPECT_GT(n, name == "lo_small.xls" ? 5 : 200) << name;
  // Row 300 and row 44 share their low byte; only the whole row number finds the cell.
  EXPECT_EQ(read_from(files["lo_excel97.xls"], 1, "C44").text, "row forty-four");
  EXPECT_EQ(read_from(files["lo_excel97.xls"], 1, "C300").text, "row three hundred");
}

// Every cut of a file and every flipped byte ends in a value or an error.
TEST(SheetReader, DamagedFilesGiveErrors) {
  const fs::path dir = fs::path(ZELKO_SOURCE_DIR) / "tests/fixtures/sheet";
  // Cuts every 61 bytes and single flipped bytes every 37 bytes. Each call must give either
  // success or a non-empty error.
  for (const char* name : {"lo_excel97.xls", "gnumeric_excel95.xls"}) {
    const std::string whole = read_bytes(dir / name);
    sheet::CellValue v;
    std::string error;
    for (size_t n = 0; n < whole.size(); n += 61) {
      error.clear();
      bool ok = sheet::read_cell_from(std::string_view(whole).substr(0, n), 1, 3, 300, &v, &error);
      EXPECT_TRUE(ok || !error.empty()) << name << " cut at " << n;
    }
    std::string flipped = whole;
    for (size_t n = 0; n < whole.size(); n += 37) {
      flipped[n] = char(~flipped[n]);
      error.clear();
      bool ok = sheet::read_cell_from(flipped, 1, 1, 100, &v, &error);
      EXPECT_TRUE(ok || !error.empty()) << name << " flipped at " << n;
      // The byte is restored, so each round has exactly one flipped byte.
      flipped[n] = whole[n];
    }
  }
  const std::string ours = build("a\tb");
  // Removing the last six bytes takes the empty closing record and two bytes of the record before
  // it.
  EXPECT_EQ(read_error(ours.substr(0, ours.size() - 6), 1, 1, 5), "The workbook file is damaged (the file is cut short)");
  EXPECT_EQ(read_error("plain text, no workbook", 1, 1, 1), "The file is not a workbook file");
  EXPECT_EQ(read_error("", 1, 1, 1), "The file is not a workbook file");
  // A container signature followed by only 100 zero bytes is too short for its header.
  EXPECT_EQ(read_error(std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + std::string(100, '\0'), 1, 1, 1),
            "The workbook file is damaged (the container header is cut short)");
  sheet::CellValue v;
  std::string error;
  // read_cell reads the file from disk first; a missing file fails with this prefix and the quoted
  // path.
  EXPECT_FALSE(sheet::read_cell((fs::path(platform::fs::temp_folder()) / "zelko_no_such.xls").string(), 1, 1, 1, &v, &error));
  EXPECT_EQ(error.rfind("Cannot read the workbook file \"", 0), 0u) << error;
}

TEST(SheetReader, FuzzFindingsStaySafe) {
  const fs::path dir = fs::path(ZELKO_SOURCE_DIR) / "tests/fixtures/fuzz/sheet_reader";
  std::error_code error;
  size_t seen = 0;
  // The error_code overload keeps a missing folder from throwing. The error is checked after the
  // loop, and the seen count fails an empty folder.
  for (const auto& entry : fs::directory_iterator(dir, error)) {
    const std::string bytes = read_bytes(entry.path());
    sheet::CellValue v;
    std::string reason;
    for (int sheet_number : {1, 2})
      for (int row : {1, 2, 300}) {
        reason.clear();
        bool ok = sheet::read_cell_from(bytes, sheet_number, 1, row, &v, &reason);
        EXPECT_TRUE(ok || !reason.empty()) << entry.path();
        // Whatever the outcome, the text left in v must not be longer than kTextWidth.
        EXPECT_LE(v.text.size(), sheet::kTextWidth);
      }
    ++seen;
  }
  EXPECT_FALSE(error) << error.message();
  EXPECT_GT(seen, 0u);
}

// ---- Readers no one here wrote -------------------------------------------------------------

// Python's xlrd and LibreOffice read files this writer wrote: values, number formats, dates as
// shown, formulas as computed. LibreOffice then saves them in the later edition, which the
// reader here reads back. Debian's xlrd and LibreOffice are Linux programs that cannot run
// inside Wine, so the Windows build leaves this to the native one.
TEST(SheetOracle, XlrdAndLibreOfficeReadWhatWasWritten) {
  if (platform::fs::separator() == '\\') GTEST_SKIP() << "xlrd and LibreOffice do not run inside Wine";
  struct Case {
    std::string text;
    char kind;  // 'n' number, 'x' text, 'f' formula
    std::string value;  // the number, the text, or the formula's result
    std::string_view format;
    std::string shown;  // as LibreOffice shows it, "" to skip
  };
  const std::string long_text = repeat("abcdefghij", 30);
  const std::vector<Case> cases = {
      {"Name", 'x', "Name", "General", "Name"},
      {"2.5", 'n', "2.5", "0.00", "2.50"},
      {"42", 'n', "42", "General", "42"},
      {"12/25/2009", 'n', "40172", "d\\-mmm\\-yy", "25-Dec-09"},
      {"$1,234.50", 'n', "1234.5", sheet::kCurrencyFormat, "$1,234.50"},
      {"-7", 'n', "-7", "General", "-7"},
      {"1/1/2000", 'n', "36526", "d\\-mmm\\-yy", "1-Jan-00"},
      {"=A2+A3*2", 'f', "89", "General", "89"},
      {"bold heading font-style=bold align=center", 'x', "bold heading", "General", "bold heading"},
      {"x bgcolor=yellow border=2 color=red", 'x', "x", "General", "x"},
      {"M\xFCller \x80", 'x', "M\xFCller \x80", "General", ""},
      {" 12 ", 'n', "12", "General", "12"},
      {"1,234", 'n', "1234", "General", "1234"},
      {long_text, 'x', long_text.substr(0, 255), "General", long_text.substr(0, 255)},
      {"=$A$2*2", 'f', "5", "General", "5"},
      {"3/1/1900", 'n', "61", "d\\-mmm\\-yy", "1-Mar-00"},
      {"0.5 font=Courier_New font-size=14 font-style=italic", 'n', "0.5", "0.00", "0.50"},
      {"12/31/9999", 'n', "2958465", "d\\-mmm\\-yy", "31-Dec-99"},
      {"=A3-A2-40", 'f', "-0.5", "General", "-0.5"},
  };
  // Formulas are written left to right, so =A2+A3*2 gives (2.5 + 42) * 2 = 89, =$A$2*2 gives 5,
  // and =A3-A2-40 gives 42 - 2.5 - 40 = -0.5.
  TempFolder dir;
  std::string table;
  std::ostringstream expect;
  auto hex = [](std::string_view s) {
    static const char kHex[] = "0123456789abcdef";
    std::string out;
    for (char c : s) out += {kHex[uint8_t(c) >> 4], kHex[uint8_t(c) & 15]};
    return out;
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    table += c.text + "\r\n";
    // One line per case for oracle.py: reference, kind, value (hex for texts), format and the text
    // LibreOffice shows.
    expect << "A" << i + 1 << "\t" << c.kind << "\t" << (c.kind == 'x' ? hex(c.value) : c.value) << "\t" << c.format
           << "\t" << c.shown << "\n";
  }
  std::string error;
  // A CRLF row separator and a tab column separator match how the table was joined above.
  ASSERT_GT(sheet::write_table(dir.file("cases.xls"), table, {"\r\n", "\t", ""}, {}, &error), 0) << error;
  std::ofstream(dir.file("cases.expect")) << expect.str();
  // The far corner of the sheet.
  ASSERT_GT(sheet::write_table(dir.file("corner.xls"), repeat("\r\n", 16383) + repeat("\t", 255) + "corner", {}, {}, &error), 0);
  // 16383 CRLFs and 255 tabs put corner in row 16384, column IV.
  std::ofstream(dir.file("corner.expect")) << "IV16384\tx\t" << hex("corner") << "\tGeneral\tcorner\n";

  const std::string script = (fs::path(ZELKO_SOURCE_DIR) / "tests/fixtures/sheet/oracle.py").string();
  const std::string report = dir.file("oracle.txt");
  // Runs oracle.py on the folder with its output and errors sent to the report, which is shown if
  // it exits non-zero. LibreOffice's saved copies are read from lo below.
  const int rc = std::system(("/usr/bin/python3 '" + script + "' '" + dir.path().string() + "' > '" + report + "' 2>&1").c_str());
  EXPECT_EQ(rc, 0) << read_bytes(report);

  // What LibreOffice saved in the later edition, read back here.
  const std::string saved = read_bytes(dir.path() / "lo/cases.xls");
  ASSERT_FALSE(saved.empty());
  for (size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    const std::string ref = "A" + std::to_string(i + 1);
    const sheet::CellValue v = read_from(saved, 1, ref.c_str());
    if (c.kind == 'x') {
      EXPECT_EQ(v.text, c.value) << ref;
    } else {
      // Numbers, dates and formula results are all compared as numbers after the save.
      EXPECT_EQ(v.number, std::strtod(c.value.c_str(), nullptr)) << ref;
    }
  }
  // The far corner must also survive LibreOffice's save in the later edition.
  EXPECT_EQ(read_from(read_bytes(dir.path() / "lo/corner.xls"), 1, "IV16384").text, "corner");
}

}  // namespace
