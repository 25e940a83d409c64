/*
 * Tests the PDF writer stage by stage: resolve turns a Request of typed fields into a Layout of
 * font, points, lines per page and characters per line; Lines breaks a text into printed pieces by
 * that layout; paginate counts the pieces of each page; render and write build the document bytes,
 * and save, save_output and create put them in a file. Each stage is held to worked numbers, and
 * expect_consistent checks each document's cross-reference table against its bytes. Where the
 * external tools run, the oracle tests read the files back with them, and a byte hash holds every
 * other build to the same files.
 */
#include "lib/pdf/pdf.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

#include "lib/pdf/lines.h"
#include "platform/fs.h"

namespace {

using std::string;

// Fails the test when resolve refuses the request, yet still returns the layout so the caller can
// go on.
pdf::Layout resolved(const pdf::Request& r) {
  pdf::Layout l;
  string error;
  EXPECT_TRUE(pdf::resolve(r, &l, &error)) << error;
  return l;
}

// Only the options differ from a default request, so the rest of the layout is that of the "a new
// step" case: Helvetica 12 on an 8.5 by 11 inch page.
pdf::Layout with_options(const char* options) {
  pdf::Request r;
  r.options = options;
  return resolved(r);
}

// The summary is filled only when one is passed.
string rendered(const pdf::Layout& l, std::string_view text, pdf::Summary* summary = nullptr) {
  string out, error;
  EXPECT_TRUE(pdf::render(l, text, &out, summary, &error)) << error;
  return out;
}

string numbered_lines(int n, const char* sep = "\n") {
  string s;
  for (int i = 1; i <= n; ++i) s += "line " + std::to_string(i) + (i < n ? sep : "");
  return s;
}

// The content streams of a document, in order.
std::vector<string> streams(const string& pdf) {
  // Every /Length in these documents belongs to a page's content stream, which
  // CrossReferenceOfEveryLayout confirms by matching the count to the pages.
  std::vector<string> out;
  for (size_t at = pdf.find("/Length "); at != string::npos; at = pdf.find("/Length ", at + 1)) {
    // "/Length " is eight characters; stoul reads the digits after it and stops at the line end.
    const size_t length = std::stoul(pdf.substr(at + 8));
    // The stream data begins after ">>\nstream\n", ten characters on.
    const size_t start = pdf.find(">>\nstream\n", at) + 10;
    out.push_back(pdf.substr(start, length));
  }
  return out;
}

size_t count(const string& hay, const string& needle) {
  size_t n = 0;
  // The search restarts one character after each hit, so overlapping occurrences count too.
  for (size_t at = hay.find(needle); at != string::npos; at = hay.find(needle, at + 1)) ++n;
  return n;
}

// Reads the cross-reference table back and holds it against the bytes: every object listed
// where it starts, no object left out, every stream as long as its /Length says.
void expect_consistent(const string& pdf) {
  // The file must end in "%%EOF\n", whose six characters are the last.
  ASSERT_EQ(pdf.rfind("%%EOF\n"), pdf.size() - 6);
  const size_t sx = pdf.rfind("startxref\n");
  ASSERT_NE(sx, string::npos);
  // The number after "startxref\n" is the byte offset of the cross-reference table.
  const size_t xref = std::stoul(pdf.substr(sx + 10));
  // "xref\n0 " is seven characters, and the count of entries follows it.
  ASSERT_EQ(pdf.compare(xref, 7, "xref\n0 "), 0);
  const size_t size = std::stoul(pdf.substr(xref + 7));
  // The first entry starts on the line after the subsection header.
  size_t entry = pdf.find('\n', xref + 7) + 1;
  // Entry 0 is the head of the free list, with generation 65535.
  EXPECT_EQ(pdf.substr(entry, 20), "0000000000 65535 f \n");
  for (size_t n = 1; n < size; ++n) {
    // Each entry is exactly 20 bytes: a ten-digit offset, a blank, a five-digit generation, a
    // blank, n, a blank and the line end.
    entry += 20;
    const string e = pdf.substr(entry, 20);
    ASSERT_EQ(e.substr(10), " 00000 n \n") << "entry " << n;
    const string head = std::to_string(n) + " 0 obj\n";
    // The entry's offset must land on "n 0 obj\n" for object n, so a wrong offset fails for that
    // object by number.
    EXPECT_EQ(pdf.substr(std::stoul(e.substr(0, 10)), head.size()), head) << "object " << n;
  }
  // An object the table leaves out would not upset the offsets, so the count of object heads must
  // also equal size - 1.
  EXPECT_EQ(count(pdf, " 0 obj\n"), size - 1);
  EXPECT_NE(pdf.find("trailer\n << /Size " + std::to_string(size) + "\n"), string::npos);
  for (size_t at = pdf.find("/Length "); at != string::npos; at = pdf.find("/Length ", at + 1)) {
    const size_t start = pdf.find(">>\nstream\n", at) + 10;
    // The stream must end exactly where its /Length says, with endstream right after it.
    EXPECT_EQ(pdf.compare(start + std::stoul(pdf.substr(at + 8)), 10, "endstream\n"), 0);
  }
}

// Counts the bytes written and always reports success, so a document can be written without
// keeping it.
class CountingSink : public pdf::Sink {
 public:
  bool write(std::string_view bytes) override {
    bytes_ += bytes.size();
    return true;
  }
  size_t bytes_ = 0;
};

// ---- Parameters ----

TEST(PdfParams, DefaultsAndDerivedValues) {
  // Each case lists the resolved values; char_width is 0.47 of the size for Helvetica and Times,
  // and 0.65 for Courier.
  struct Case {
    const char* what;
    pdf::Request r;
    const char* font;
    int size;
    double char_width;
    int width_pt, height_pt, left_pt, top_pt, lines, chars;
  };
  auto req = [](auto&& edit) {
    pdf::Request r;
    edit(r);
    return r;
  };
  // A new step: 8.5 by 11 inches is 612 x 792 points, the left margin 72 (one inch), the top 738 =
  // 792 - 54; the height 792 - 2 x 54 = 684 holds 684 / 12 = 57 lines, and the width 612 - 2 x 72
  // = 468 holds 468 / 5.64 = 82.9, so 82 characters.
  const Case cases[] = {
      {"a new step", {}, "Helvetica", 12, 5.64, 612, 792, 72, 738, 57, 82},
      {"empty fields", req([](auto& r) {
         // Empty font and size and zero measures fall back to the same defaults as a new step.
         r.font = r.size = "";
         r.side_margin = r.top_margin = r.page_width = r.page_height = 0;
       }),
       "Helvetica", 12, 5.64, 612, 792, 72, 738, 57, 82},
      {"Times", req([](auto& r) { r.font = "Times New Roman"; }), "Times-Roman", 12, 5.64, 612, 792, 72, 738, 57, 82},
      {"courier, any case", req([](auto& r) { r.font = "courier new"; r.size = "10 pt"; }), "Courier", 10, 6.5,
       612, 792, 72, 738, 68, 72},
      {"other names stay", req([](auto& r) { r.font = "Helvetica-Bold"; }), "Helvetica-Bold", 12, 5.64, 612, 792,
       72, 738, 57, 82},
      {"size 0", req([](auto& r) { r.size = "0"; }), "Helvetica", 12, 5.64, 612, 792, 72, 738, 57, 82},
      {"size -5", req([](auto& r) { r.size = "-5"; }), "Helvetica", 12, 5.64, 612, 792, 72, 738, 57, 82},
      {"negative margins", req([](auto& r) { r.side_margin = -2; r.top_margin = -1; }), "Helvetica", 12, 5.64,
       612, 792, 72, 738, 57, 82},
      {"page 0 x 0", req([](auto& r) { r.page_width = r.page_height = 0; }), "Helvetica", 12, 5.64, 612, 792,
       72, 738, 57, 82},
      {"page of 1 inch is the default", req([](auto& r) { r.page_width = r.page_height = 1; }), "Helvetica", 12,
       5.64, 612, 792, 72, 738, 57, 82},
      {"page 1000 x 1000 is 720 x 720", req([](auto& r) { r.page_width = r.page_height = 1000; }), "Helvetica",
       12, 5.64, 51840, 51840, 72, 51786, 4311, 447},
      {"A4 in inches, truncated points", req([](auto& r) { r.page_width = 8.27; r.page_height = 11.69; }),
       "Helvetica", 12, 5.64, 595, 841, 72, 787, 61, 79},
      {"margins in fractions", req([](auto& r) { r.side_margin = 0.5; r.top_margin = 0.5; r.size = "14"; }),
       "Helvetica", 14, 6.58, 612, 792, 36, 756, 51, 82},
      {"fewer lines keep the page number on the paper", req([](auto& r) { r.size = "36"; }), "Helvetica", 36,
       16.92, 612, 792, 72, 738, 18, 27},
      {"size 10,000 reads as 10", req([](auto& r) { r.size = "10,000"; }), "Helvetica", 10, 4.7, 612, 792, 72,
       738, 68, 99},
  };
  // An A4 page of 8.27 by 11.69 inches is 595.44 by 841.68 points, truncated to 595 and 841, so
  // (841 - 108) / 12 = 61 lines and (595 - 144) / 5.64 = 79.9, so 79 characters; Courier at 10
  // holds 684 / 10 = 68 lines of 468 / 6.5 = 72 characters.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    pdf::Layout l;
    string error;
    // The size reads only its leading digits, so "10 pt" and "10,000" are 10; sizes of 0 or below,
    // negative margins and pages of 0 or 1 inch take the defaults, and a 1000-inch page is held to
    // 720 inches, 51840 points.
    ASSERT_TRUE(pdf::resolve(c.r, &l, &error)) << error;
    EXPECT_EQ(l.base_font, c.font);
    EXPECT_EQ(l.size, c.size);
    EXPECT_DOUBLE_EQ(l.char_width, c.char_width);
    EXPECT_EQ(l.width_pt, c.width_pt);
    EXPECT_EQ(l.height_pt, c.height_pt);
    EXPECT_EQ(l.left_pt, c.left_pt);
    EXPECT_EQ(l.top_pt, c.top_pt);
    EXPECT_EQ(l.lines_per_page, c.lines);
    EXPECT_EQ(l.chars_per_line, c.chars);
  }

  pdf::Request r;
  r.size = "36";
  // The default request prints page numbers, so clearing the options lets a 36-point text use all
  // 684 / 36 = 19 lines instead of 18.
  r.options = "";
  EXPECT_EQ(resolved(r).lines_per_page, 19);  // without a page number the last line may sit on the margin
  // A text area lower than one line still holds one.
  r.page_width = r.page_height = 2;
  r.side_margin = 0.25;
  r.top_margin = 0.9;
  r.size = "12";
  EXPECT_EQ(resolved(r).lines_per_page, 1);
}

TEST(PdfParams, OptionsProducerAndTitle) {
  // Option names are matched without regard to case.
  pdf::Layout l = with_options("contents,pagenum,LINENUM,wrap");
  EXPECT_TRUE(l.bookmarks && l.page_numbers && l.line_numbers && l.wrap);
  // "Content" turns the bookmarks on just as "Contents" does, and the options it does not name
  // stay off.
  l = with_options("Content");
  EXPECT_TRUE(l.bookmarks && !l.page_numbers && !l.line_numbers && !l.wrap);

  // producer_name joins the name, the registered sign as a single byte, a blank and the version.
  EXPECT_EQ(pdf::producer_name("5.2"), "Zelko Studio\xAE 5.2");
  pdf::Request r;
  // Without a title the file name becomes it, with the folder and only the last extension removed;
  // without a producer the plain name serves as producer and creator.
  r.path = "C:\\Out\\Report.2024.pdf";
  l = resolved(r);
  EXPECT_EQ(l.producer, "Zelko Studio");
  EXPECT_EQ(l.creator, "Zelko Studio");
  EXPECT_EQ(l.title, "Report.2024");
  EXPECT_EQ(l.subject, "");
  // A forward-slash path with no extension gives its last part as it stands.
  r.path = "/tmp/out/notes";
  EXPECT_EQ(resolved(r).title, "notes");
  r.title = "Quarter";
  r.author = "Ann";
  r.producer = pdf::producer_name("5.2");
  // A given title is also the subject, and a given producer becomes the creator as well.
  l = resolved(r);
  EXPECT_EQ(l.title, "Quarter");
  EXPECT_EQ(l.subject, "Quarter");
  EXPECT_EQ(l.author, "Ann");
  EXPECT_EQ(l.creator, "Zelko Studio\xAE 5.2");
}

// Side margins whose sum equals the page width are refused as well as wider ones, so the text
// needs a width above zero.
TEST(PdfParams, LayoutsWithoutRoomAreRefused) {
  struct Case {
    const char* what;
    double side, top, width, height;
    const char* size;
    const char* error;
  } cases[] = {
      {"side margins wider than the page", 5, 0.75, 8.5, 11, "12",
       "The side margins of 5 inches leave no room for text on a page 8.5 inches wide"},
      {"side margins as wide as the page", 4.25, 0.75, 8.5, 11, "12",
       "The side margins of 4.25 inches leave no room for text on a page 8.5 inches wide"},
      {"top margins higher than the page", 1, 6, 8.5, 11, "12",
       "The top and bottom margins of 6 inches leave no room for text on a page 11 inches high"},
      {"font size 10000", 1, 0.75, 8.5, 11, "10000",
       "A font size of 10000 points does not fit a PDF page of 8.5 x 11 inches"},
      {"one character wider than the text area", 4, 0.75, 8.5, 11, "200",
       "A font size of 200 points does not fit a PDF page of 8.5 x 11 inches"},
  };
  // At size 200 a character is estimated at 0.47 x 200 = 94 points, more than the 8.5 - 2 x 4 =
  // 0.5 inch, 36 points, between the margins; a size of 10000 is refused, unlike the 10 read from
  // "10,000".
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    pdf::Request r;
    r.side_margin = c.side;
    r.top_margin = c.top;
    r.page_width = c.width;
    r.page_height = c.height;
    r.size = c.size;
    pdf::Layout l;
    string error;
    EXPECT_FALSE(pdf::resolve(r, &l, &error));
    EXPECT_EQ(error, c.error);
  }
}

// ---- Lines and pages ----

TEST(PdfLines, SeparatorOfAText) {
  // A CR LF anywhere makes it the separator; a text of lone LFs and CRs gives LF here, a text of
  // CRs only gives CR, and a text with no line end gets CR LF.
  EXPECT_EQ(pdf::line_separator("a\nb\r\nc"), "\r\n");
  EXPECT_EQ(pdf::line_separator("a\nb\rc"), "\n");
  EXPECT_EQ(pdf::line_separator("a\rb"), "\r");
  EXPECT_EQ(pdf::line_separator("abc"), "\r\n");
}

// One printed piece: number is the source line's number, 0 for a continuation of a wrapped line;
// breaks counts the page markers taken from the line; cut marks a line shortened to the width.
struct Piece {
  string text;
  uint32_t number;
  int breaks;
  bool cut;
  bool operator==(const Piece&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Piece& p) {
  return os << '"' << p.text << "\" #" << p.number << " breaks " << p.breaks << (p.cut ? " cut" : "");
}

// Drains the Lines walker for the layout, with the separator found in the text itself.
std::vector<Piece> pieces(const pdf::Layout& l, std::string_view text) {
  pdf::Lines lines(l, text, pdf::line_separator(text));
  std::vector<Piece> out;
  pdf::PrintedLine p;
  while (lines.next(&p)) out.push_back({string(p.text), p.number, p.breaks, p.cut});
  return out;
}

// Ten characters a line with wrapping: "aaa bbb " keeps its blank and ends at eight, since "ccc"
// would reach eleven.
TEST(PdfLines, WrapCutMarkersAndTabs) {
  pdf::Layout l;
  l.chars_per_line = 10;
  l.wrap = true;
  using V = std::vector<Piece>;
  EXPECT_EQ(pieces(l, "aaa bbb ccc ddd\nx"),
            (V{{"aaa bbb ", 1, 0, false}, {"ccc ddd", 0, 0, false}, {"x", 2, 0, false}}));
  // A blank right at the width is the break; a word longer than a line breaks at the width.
  EXPECT_EQ(pieces(l, "aaaa bbbbb cc"), (V{{"aaaa bbbbb", 1, 0, false}, {"cc", 0, 0, false}}));
  // A word longer than the line is broken at every tenth character.
  EXPECT_EQ(pieces(l, "abcdefghijklmnopqrstuvwxy"),
            (V{{"abcdefghij", 1, 0, false}, {"klmnopqrst", 0, 0, false}, {"uvwxy", 0, 0, false}}));
  // Markers leave the line, count once each, and end the page after its last piece.
  EXPECT_EQ(pieces(l, "ab{PAGE}cd{\\P}\r\n{page}"), (V{{"abcd", 1, 2, false}, {"{page}", 2, 0, false}}));
  // The marker at the start is counted on the line's last piece, bbbbbbb, not on the first.
  EXPECT_EQ(pieces(l, "{PAGE}aaaaa bbbbbbb"), (V{{"aaaaa ", 1, 0, false}, {"bbbbbbb", 0, 1, false}}));
  // Tabs stop every eight columns.
  EXPECT_EQ(pieces(l, "a\tb\n\tc"), (V{{"a       b", 1, 0, false}, {"        c", 2, 0, false}}));
  // A trailing separator ends the last line; it does not start an empty one.
  EXPECT_EQ(pieces(l, "a\r\n\r\n"), (V{{"a", 1, 0, false}, {"", 2, 0, false}}));
  EXPECT_EQ(pieces(l, "\r"), (V{{"", 1, 0, false}}));

  l.line_numbers = true;  // "12:  " takes five of the ten characters
  EXPECT_EQ(pieces(l, string(11, '\n') + "aaaa bbbb cc"),
            (V{{"", 1, 0, false}, {"", 2, 0, false}, {"", 3, 0, false}, {"", 4, 0, false}, {"", 5, 0, false},
               {"", 6, 0, false}, {"", 7, 0, false}, {"", 8, 0, false}, {"", 9, 0, false}, {"", 10, 0, false},
               {"", 11, 0, false}, {"aaaa ", 12, 0, false}, {"bbbb cc", 0, 0, false}}));

  l.wrap = false;
  l.line_numbers = false;
  // Without wrapping the line is cut at ten characters and the rest is dropped rather than carried
  // to a new piece.
  EXPECT_EQ(pieces(l, "aaa bbb ccc ddd\nshort"), (V{{"aaa bbb cc", 1, 0, true}, {"short", 2, 0, false}}));
}

TEST(PdfLines, WideCharactersStayOnThePaper) {
  // By the estimate 82 characters fit; 82 capital Ws would end far past the paper's edge, so the
  // line ends where the widest W reaches it: 540 points from the margin hold 45 at 12 points.
  pdf::Layout l = with_options("");
  using V = std::vector<Piece>;
  const string ws(82, 'W');
  // 82 narrow i's still fit, so the limit comes from the characters' widths and not only from
  // their count.
  EXPECT_EQ(pieces(l, ws + "\n" + string(82, 'i')), (V{{string(45, 'W'), 1, 0, true}, {string(82, 'i'), 2, 0, false}}));
  l.wrap = true;
  // Wrapped, the 82 Ws split into 45 and 37 after "WW ".
  EXPECT_EQ(pieces(l, "WW " + ws),
            (V{{"WW ", 1, 0, false}, {string(45, 'W'), 0, 0, false}, {string(37, 'W'), 0, 0, false}}));
  l.line_numbers = true;  // "1:  " takes 556 + 333 + 2 x 278 of the 45,000
  // Of the 45,000 units, 1445 go to the prefix, and the 43,555 left hold two Ws fewer.
  EXPECT_EQ(pieces(l, ws).front(), (Piece{string(43, 'W'), 1, 0, false}));
  // Courier is 600 wide throughout: its estimate (0.65 of the size) always holds.
  pdf::Request r;
  r.font = "Courier";
  r.options = "";
  // Courier's estimate is 0.65 x 12 = 7.8 points, so 468 / 7.8 = 60 characters; 60 Ws of 600
  // units, 7.2 points each, end well inside the paper.
  EXPECT_EQ(pieces(resolved(r), ws), (V{{string(60, 'W'), 1, 0, true}}));
}

// Returns the number of printed lines on each page, one entry a page.
std::vector<uint32_t> page_lines(const pdf::Layout& l, std::string_view text) {
  pdf::Pagination p;
  string error;
  EXPECT_TRUE(pdf::paginate(l, text, &p, &error)) << error;
  return p.lines;
}

TEST(PdfPagination, PagesOfTexts) {
  using V = std::vector<uint32_t>;
  const pdf::Layout l = with_options("");
  EXPECT_EQ(page_lines(l, numbered_lines(3)), (V{3}));
  // 120 lines at 57 a page give 57 + 57 + 6.
  EXPECT_EQ(page_lines(l, numbered_lines(120, "\r\n")), (V{57, 57, 6}));
  EXPECT_EQ(page_lines(l, numbered_lines(57) + "\n"), (V{57}));
  // Fifty-eight lines need a second page even with only 57 separators.
  EXPECT_EQ(page_lines(l, numbered_lines(58)), (V{57, 1}));
  // The marker on line b ends page 1 after it, so c starts page 2.
  EXPECT_EQ(page_lines(l, "a\nb{PAGE}\nc"), (V{2, 1}));
  // A marker on the last line still opens a page, which then has no lines.
  EXPECT_EQ(page_lines(l, "a{PAGE}"), (V{1, 0}));
  // A text of page breaks only: one page for the line that holds them and one after each.
  EXPECT_EQ(page_lines(l, "{PAGE}{PAGE}{\\P}"), (V{1, 0, 0, 0}));
  // Each marker ends the page of its line, giving three one-line pages and an empty one after
  // them.
  EXPECT_EQ(page_lines(l, "{PAGE}\n{PAGE}\n{PAGE}"), (V{1, 1, 1, 0}));
  // A marker on the last line of a full page does not add an empty page.
  EXPECT_EQ(page_lines(l, numbered_lines(57) + "{PAGE}\nmore"), (V{57, 1}));

  pdf::Layout wrap = with_options("Wrap");
  wrap.chars_per_line = 10;
  wrap.lines_per_page = 3;
  // "aaaa bbbb cccc dddd eeee" wraps into three pieces of at most ten, filling the first page of
  // three lines, and z opens the second.
  EXPECT_EQ(page_lines(wrap, "aaaa bbbb cccc dddd eeee\nz"), (V{3, 1}));
  wrap.wrap = false;
  const string cut_twice = "aaaa bbbb cccc dddd eeee\nz\nabcdefghijk";
  // Without wrapping the two long lines are cut, the three lines fit one page, and the summary
  // counts the two cut lines.
  EXPECT_EQ(page_lines(wrap, cut_twice), (V{3}));
  pdf::Summary summary;
  rendered(wrap, cut_twice, &summary);
  EXPECT_EQ(summary.lines_cut, 2u);
  EXPECT_EQ(pdf::cut_warning(summary),
            "2 line(s) longer than the PDF page were cut at its width; the Wrap option keeps them whole");
  EXPECT_EQ(pdf::cut_warning({1, 1, 0}), "");
}

TEST(PdfPagination, CountedAndWalkedPagesAgree) {
  // Without wrap or markers the pages are counted from the separators; "{ " in front sends
  // the same text through the line-by-line walk.
  const pdf::Layout l = with_options("LineNum");
  // The texts mix LF, CR and CR LF, trailing separators and counts at and just past multiples of
  // 57, such as 171 = 3 x 57 and 172, where a slip in counting would move a page.
  for (const string& t : {string("a"), string("\n"), string("a\r\n"), string("a\r\n\r\nb"), string("a\rb\r"),
                          string("x\ry\r\nz"), numbered_lines(57), numbered_lines(57) + "\n", numbered_lines(58),
                          numbered_lines(171, "\r\n") + "\r\n", numbered_lines(172, "\r")}) {
    SCOPED_TRACE(t.substr(0, 20));
    EXPECT_EQ(page_lines(l, t), page_lines(l, "{ " + t));
  }
}

TEST(PdfPagination, LimitsAreReported) {
  pdf::Layout l = with_options("LineNum");
  l.chars_per_line = 5;  // "1:  x" fits, "10:  x" does not
  pdf::Pagination p;
  string error;
  EXPECT_TRUE(pdf::paginate(l, numbered_lines(9), &p, &error));
  EXPECT_FALSE(pdf::paginate(l, numbered_lines(10), &p, &error));
  EXPECT_EQ(error, pdf::kNoRoomForLineNumbers);
  EXPECT_TRUE(pdf::paginate(l, "{" + numbered_lines(9), &p, &error));
  EXPECT_FALSE(pdf::paginate(l, "{" + numbered_lines(10), &p, &error));
  EXPECT_EQ(error, pdf::kNoRoomForLineNumbers);

  l = with_options("");
  l.lines_per_page = 1;
  // At one line a page, kMaxPages - 1 line ends give that many lines and pages, while two more
  // line ends go past the limit; the "{" prefix sends both texts through the walk with the same
  // outcome.
  const string many(pdf::kMaxPages - 1, '\n');
  EXPECT_TRUE(pdf::paginate(l, many, &p, &error)) << error;
  EXPECT_EQ(p.lines.size(), pdf::kMaxPages - 1);
  EXPECT_FALSE(pdf::paginate(l, many + "\n\n", &p, &error));
  EXPECT_EQ(error, pdf::kTooManyPages);
  EXPECT_TRUE(pdf::paginate(l, "{" + many, &p, &error)) << error;
  EXPECT_EQ(p.lines.size(), pdf::kMaxPages - 1);
  EXPECT_FALSE(pdf::paginate(l, "{" + many + "\n\n", &p, &error));
  EXPECT_EQ(error, pdf::kTooManyPages);
}

// ---- The document ----

TEST(PdfWriter, ThreeLinesWithDefaults) {
  pdf::Request r;
  r.path = "three.pdf";
  pdf::Summary s;
  // The default request prints page numbers and bookmarks, and "three.pdf" gives the title three.
  const string doc = rendered(resolved(r), "one\r\ntwo\r\nthree", &s);
  EXPECT_EQ(s.pages, 1u);
  EXPECT_EQ(s.bytes, doc.size());
  // The catalog is object 1 and the page tree 2; with one page the outline root is 2 x 1 + 4 = 6.
  EXPECT_EQ(doc.rfind("%PDF-1.3\n1 0 obj\n<< /Type /Catalog\n   /Pages 2 0 R\n   /Outlines 6 0 R\n", 0), 0u);
  EXPECT_NE(doc.find(" /MediaBox [0 0 612 792]\n"), string::npos);
  EXPECT_NE(doc.find(" /BaseFont /Helvetica\n /Encoding /WinAnsiEncoding\n"), string::npos);
  // After the three lines, 202 0 Td moves the start right for the page number, while each T* keeps
  // stepping down a line.
  const string head = "BT\n/F1 12 Tf\n72 738 Td\n0 -12 TD\n(one) Tj\nT* (two) Tj\nT* (three) Tj\n202 0 Td\n";
  string blanks;
  for (int i = 0; i < 1 + 57 - 3; ++i) blanks += "T* ( ) Tj\n";
  EXPECT_EQ(streams(doc), std::vector<string>{head + blanks + "T* (Page 1 of 1) Tj\nET\n"});
  EXPECT_NE(doc.find("/Producer (Zelko Studio)\n/Subject ()\n/Creator (Zelko Studio)\n/Title (three)\n"
                     "/Author ()\n"),
            string::npos);
  expect_consistent(doc);
}

TEST(PdfWriter, TextIsEscapedAndEncoded) {
  const pdf::Layout l = with_options("LineNum");
  // The text holds parentheses, a backslash, bytes above 0x7F, NUL and 0x01, a tab and three line
  // ends.
  const string doc = rendered(l, string("(a) back\\slash\nGr\xF6\xDF" "e 10 \x80\n") + string(1, '\0') +
                                     "nul\x01\tx\nthird");
  const string s = streams(doc).at(0);
  // Parentheses and backslashes get a backslash in front.
  EXPECT_NE(s.find("(1:  \\(a\\) back\\\\slash) Tj\n"), string::npos) << s;
  // Bytes above 0x7F are written as they stand, for the WinAnsiEncoding the font names.
  EXPECT_NE(s.find("T* (2:  Gr\xF6\xDF" "e 10 \x80) Tj\n"), string::npos) << s;
  // Control bytes become three octal digits; the tab counts columns from the text's start, not
  // from the "3:  " prefix: NUL, n, u, l and 0x01 take five, so three blanks reach column 8.
  EXPECT_NE(s.find("T* (3:  \\000nul\\001   x) Tj\n"), string::npos) << s;
  EXPECT_NE(s.find("T* (4:  third) Tj\n"), string::npos);
  expect_consistent(doc);
}

TEST(PdfWriter, FontNamesAndEncodings) {
  pdf::Request r;
  r.font = "Comic Sans (MS)";
  string doc = rendered(resolved(r), "x");
  // Blanks and parentheses in a font name become # and two hex digits.
  EXPECT_NE(doc.find(" /BaseFont /Comic#20Sans#20#28MS#29\n /Encoding /WinAnsiEncoding\n"), string::npos);
  r.font = "Symbol";
  doc = rendered(resolved(r), "x");
  // The Symbol font gets no /Encoding entry.
  EXPECT_NE(doc.find(" /BaseFont /Symbol\n>>"), string::npos);
}

TEST(PdfWriter, BookmarksAndInformation) {
  pdf::Request r;
  r.path = "C:\\x\\ignored.pdf";
  r.title = "Sales (Q1) \\ 2024";
  r.author = "J\xF6rg";
  r.producer = pdf::producer_name("5.2");
  const pdf::Layout l = resolved(r);
  // Page 1's first line is longer than 62 characters and its first 62 end inside "(last", so the
  // title is cut back to the blank after the fifty x's.
  const string long_line = "Gr\xF6\xDF" "e " + string(50, 'x') + " (last) words beyond the cut";
  const string text = long_line + "\n" + numbered_lines(57) + "{PAGE}\n\n" + "line (3)";
  const string doc = rendered(l, text);
  expect_consistent(doc);
  // Pages are objects 4, 6, 8; the outline root is 2 x 3 + 4 = 10, the information 11.
  EXPECT_NE(doc.find("   /Outlines 10 0 R\n   /PageMode /UseOutlines\n"), string::npos);
  EXPECT_NE(doc.find("10 0 obj\n<< /Type /Outlines\n /First 4 0 R\n /Last 8 0 R\n /Count 3\n>>"), string::npos);
  // Page 1: a title with non-ASCII characters is written in UTF-16, cut at 62 back to a blank.
  string utf16 = "<FEFF";
  // The title's bytes here, ASCII and F6 and DF alike, stand for the characters of the same
  // number, so each becomes four hex digits.
  for (unsigned char c : "Page 1 - \"Gr\xF6\xDF" "e " + string(50, 'x') + "\"") {
    char hex[5];
    std::snprintf(hex, sizeof hex, "%04X", c);
    utf16 += hex;
  }
  // Each page object carries its outline entry: the title, a destination at the page's top, 792
  // points, and links to its neighbours, with no /Prev on the first and no /Next on the last.
  EXPECT_NE(doc.find("4 0 obj\n<< /Type /Page\n /Parent 2 0 R\n  /Title " + utf16 + ">\n  /Dest [4 0 R /XYZ 0 792 0]\n"
                     "  /Next 6 0 R\n /MediaBox"),
            string::npos);
  EXPECT_NE(doc.find("  /Title (Page 2 - \"line 57\")\n  /Dest [6 0 R /XYZ 0 792 0]\n  /Prev 4 0 R\n  /Next 8 0 R\n"),
            string::npos);
  // Page 3 begins with the empty line after the break.
  EXPECT_NE(doc.find("  /Title (Page 3)\n  /Dest [8 0 R /XYZ 0 792 0]\n  /Prev 6 0 R\n /MediaBox"), string::npos);
  // A value with a byte above 0x7F, as the producer and the author here, is written as UTF-16 hex,
  // while plain values stay escaped literal strings.
  EXPECT_NE(doc.find("11 0 obj\n<<\n/Producer "
                     "<FEFF005A0065006C006B006F002000530074007500640069006F00AE00200035002E0032>\n"
                     "/Subject (Sales \\(Q1\\) \\\\ 2024)\n"),
            string::npos);
  EXPECT_NE(doc.find("/Title (Sales \\(Q1\\) \\\\ 2024)\n/Author <FEFF004A00F600720067>\n>>"), string::npos);
  // Twelve entries cover objects 0 to 11.
  EXPECT_NE(doc.find("trailer\n << /Size 12\n /Info 11 0 R /Root 1 0 R\n >>\n"), string::npos);
}

TEST(PdfWriter, CrossReferenceOfEveryLayout) {
  // 300 lines, a marker, a 2000-character line that is cut or wrapped and characters that need
  // escaping, under each set of options.
  const string text = numbered_lines(300) + "\n{PAGE}\n" + string(2000, 'w') + "\n(x) \\ " + string(300, 'y');
  for (const char* options : {"", "Contents", "PageNum", "LineNum,Wrap", "Contents,PageNum,LineNum,Wrap"}) {
    SCOPED_TRACE(options);
    pdf::Summary s;
    const string doc = rendered(with_options(options), text, &s);
    expect_consistent(doc);
    // Each page has one /Page object and one content stream, matching the summary's page count.
    EXPECT_EQ(count(doc, "/Type /Page\n"), s.pages);
    EXPECT_EQ(streams(doc).size(), s.pages);
  }
}

TEST(PdfWriter, ProgressFromTheFiftyFirstPage) {
  const pdf::Layout l = with_options("");
  std::vector<uint32_t> told;
  // page * 1000 + pages packs both numbers, so 1051 is page 1 of 51.
  auto note = [&](uint32_t page, uint32_t pages) { told.push_back(page * 1000 + pages); };
  CountingSink sink;
  string error;
  // 57 x 50 lines make exactly 50 pages, and no progress is reported.
  ASSERT_TRUE(pdf::write(l, numbered_lines(57 * 50), sink, nullptr, &error, note));
  EXPECT_TRUE(told.empty());
  ASSERT_TRUE(pdf::write(l, numbered_lines(57 * 50 + 1), sink, nullptr, &error, note));
  // One line more makes 51 pages, and then every page from 1 to 51 is reported.
  ASSERT_EQ(told.size(), 51u);
  EXPECT_EQ(told.front(), 1051u);
  EXPECT_EQ(told.back(), 51051u);
}

TEST(PdfWriter, EmptyTextIsRefused) {
  string out, error;
  // An empty text is refused with kNoText before any byte is produced.
  EXPECT_FALSE(pdf::render(with_options(""), "", &out, nullptr, &error));
  EXPECT_EQ(error, pdf::kNoText);
}

// ---- Files ----

class PdfFile : public ::testing::Test {
 protected:
  void SetUp() override {
    // Each test gets a folder of its own under the temporary folder, named with a random suffix,
    // so no file of another test is in the way.
    dir_ = platform::fs::temp_folder() + "zelko_pdf_test_" + std::to_string(std::rand());
    std::filesystem::create_directories(dir_);
    path_ = dir_ + platform::fs::separator() + "out.pdf";
  }
  void TearDown() override {
    // Resets the write limit that AFailedWriteKeepsTheEarlierFile lowers.
    pdf::set_write_limit(-1);
    std::error_code ec;
    // A file made read-only by UnwritablePlacesAreReported gets its rights back so the folder can
    // be removed; errors go to ec instead of being thrown.
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all, ec);
    std::filesystem::remove_all(dir_, ec);
  }
  string contents() const {
    string data;
    platform::fs::read_file(path_, &data);
    return data;
  }
  string dir_, path_;
};

TEST_F(PdfFile, WritesAndReplaces) {
  string error;
  ASSERT_TRUE(platform::fs::write_file(path_, "old"));
  pdf::Summary s;
  // The save replaces the existing file, its size is the summary's byte count, and no file with
  // "~" appended is left behind.
  ASSERT_TRUE(pdf::save(path_, with_options("PageNum"), "hello", &s, &error)) << error;
  const string doc = contents();
  EXPECT_EQ(doc.size(), s.bytes);
  expect_consistent(doc);
  EXPECT_FALSE(platform::fs::exists(path_ + "~"));

  // save_output uses size 14, no outline and the file name, out, as the title, and the LF
  // separates its two lines.
  ASSERT_TRUE(pdf::save_output("from a step\nsecond line", path_, &error, "Zelko Studio\xAE 5.2")) << error;
  const string out = contents();
  EXPECT_NE(out.find("/F1 14 Tf\n72 738 Td\n0 -14 TD\n(from a step) Tj\n"), string::npos);
  EXPECT_NE(out.find("/Title (out)\n"), string::npos);
  EXPECT_EQ(out.find("/Outlines"), string::npos);
  expect_consistent(out);
}

TEST_F(PdfFile, AFailedWriteKeepsTheEarlierFile) {
  string error;
  ASSERT_TRUE(pdf::save(path_, with_options("PageNum"), "good", nullptr, &error));
  const string good = contents();
  // With a 1000-byte limit the 500-line document cannot be written whole.
  pdf::set_write_limit(1000);
  EXPECT_FALSE(pdf::save(path_, with_options("PageNum"), numbered_lines(500), nullptr, &error));
  EXPECT_EQ(error.rfind("Cannot write the PDF file \"" + path_ + "\": ", 0), 0u) << error;
  // The failed save leaves the earlier document byte for byte.
  EXPECT_EQ(contents(), good);
  EXPECT_FALSE(platform::fs::exists(path_ + "~"));
}

TEST_F(PdfFile, UnwritablePlacesAreReported) {
  string error;
  const string missing = dir_ + platform::fs::separator() + "no" + platform::fs::separator() + "x.pdf";
  // A missing folder fails at creating the file.
  EXPECT_FALSE(pdf::save(missing, with_options(""), "x", nullptr, &error));
  EXPECT_EQ(error.rfind("Cannot create the PDF file \"" + missing + "\": ", 0), 0u) << error;

  ASSERT_TRUE(platform::fs::write_file(path_, "keep me"));
  // A read-only file fails at replacing it, and its contents stay.
  std::filesystem::permissions(path_, std::filesystem::perms::owner_read);
  EXPECT_FALSE(pdf::save(path_, with_options(""), "x", nullptr, &error));
  EXPECT_EQ(error.rfind("Cannot replace the PDF file \"" + path_ + "\": ", 0), 0u) << error;
  EXPECT_EQ(contents(), "keep me");
  EXPECT_FALSE(platform::fs::exists(path_ + "~"));

  pdf::Request r;
  r.text = "x";
  EXPECT_FALSE(pdf::create(r, nullptr, &error));
  EXPECT_EQ(error, pdf::kNoText);
  r.path = path_;
  r.side_margin = 9;
  // The margin check of resolve applies to create as well.
  EXPECT_FALSE(pdf::create(r, nullptr, &error));
  EXPECT_EQ(error, "The side margins of 9 inches leave no room for text on a page 8.5 inches wide");
  // save_output refuses an empty text with the same error.
  EXPECT_FALSE(pdf::save_output("", path_, &error));
  EXPECT_EQ(error, pdf::kNoText);
}

}  // namespace

// ---- Read back with tools written elsewhere (qpdf, poppler) ----

// The Windows build runs under Wine, where the Debian tools cannot be started; the native
// build runs these checks, and EveryBuildWritesTheSameBytes holds Windows to the same files.
bool debian_tools_run_here() { return platform::fs::separator() == '/'; }

// Runs a command with its output to a file; the exit code and the output.
int run(const string& command, string* output) {
  // The command's standard output and error go to a temporary file, which is read back and
  // removed; the status is the raw value of std::system, 0 on success.
  const string file = platform::fs::temp_folder() + "zelko_pdf_tool.txt";
  // Paths are quoted with single quotes for the shell.
  const int status = std::system((command + " >'" + file + "' 2>&1").c_str());
  platform::fs::read_file(file, output);
  platform::fs::remove_file(file);
  return status;
}

// Windows-1252 text as UTF-8, for the characters the tests use.
string utf8(std::string_view s) {
  string out;
  for (unsigned char c : s) {
    if (c < 0x80) {
      out.push_back(char(c));
    } else if (c == 0x80) {
      // 0x80 is the euro sign in Windows-1252, written as its three UTF-8 bytes.
      out += "\xE2\x82\xAC";
    } else {
      // From 0xA0 on, the Windows-1252 byte equals the code point, so two UTF-8 bytes hold it;
      // 0x81 to 0x9F have no mapping here.
      EXPECT_GE(c, 0xA0) << "no UTF-8 for byte " << int(c) << " in the test's table";
      out.push_back(char(0xC0 | (c >> 6)));
      out.push_back(char(0x80 | (c & 0x3F)));
    }
  }
  return out;
}

// Blanks collapsed, empty lines dropped: the layout of pdftotext and ours agree on the rest.
std::vector<string> normalized_lines(std::string_view text) {
  // CR counts as a blank; a blank is only remembered after some text and only written before the
  // next character, so leading and trailing blanks vanish, runs become one and empty lines are
  // dropped, while tabs stay.
  std::vector<string> out;
  string line;
  bool blank = false;
  auto end_line = [&] {
    if (!line.empty()) out.push_back(line);
    line.clear();
    blank = false;
  };
  for (char c : text) {
    if (c == '\n') {
      end_line();
    } else if (c == ' ' || c == '\r') {
      blank = !line.empty();
    } else {
      if (blank) line.push_back(' ');
      blank = false;
      line.push_back(c);
    }
  }
  end_line();
  return out;
}

// Splits at blanks, tabs and line ends and drops empty words.
std::vector<string> words(std::string_view text) {
  std::vector<string> out;
  string w;
  for (char c : text) {
    if (c == ' ' || c == '\n' || c == '\r' || c == '\t') {
      if (!w.empty()) out.push_back(w);
      w.clear();
    } else {
      w.push_back(c);
    }
  }
  if (!w.empty()) out.push_back(w);
  return out;
}

// Escapes only quotes and backslashes.
string json_escaped(std::string_view s) {
  string out;
  for (char c : s) {
    if (c == '"' || c == '\\') out.push_back('\\');
    out.push_back(c);
  }
  return out;
}

// A text in the words people write, with characters beyond ASCII, parentheses, backslashes,
// tabs, empty lines and page breaks.
string sample_text(int lines, const char* separator) {
  // The words include bytes above 0x7F, lone opening and closing parentheses, a backslash and the
  // byte 0x80.
  static const char* const kWords[] = {"Gr\xF6\xDF" "e",  "10",      "\x80",    "(total)", "back\\slash",
                                       "invoice",         "m\xFC" "de", "caf\xE9", "report",  "customer",
                                       "of",              "the",     "x",       "a)",      "(b"};
  string s = string("Gr\xF6\xDF" "e 10 \x80") + separator;
  // A fixed linear congruential generator from seed 7 makes the same text in every build.
  unsigned seed = 7;
  for (int i = 2; i <= lines; ++i) {
    seed = seed * 1103515245u + 12345u;
    // Each further line gets 0 to 23 words, so empty lines occur too.
    const int n = int(seed >> 16) % 24;
    // Every 17th line begins with a tab.
    if (i % 17 == 0) s += '\t';
    for (int k = 0; k < n; ++k) {
      seed = seed * 1103515245u + 12345u;
      if (k) s += ' ';
      s += kWords[(seed >> 16) % std::size(kWords)];
    }
    if (i == 40) s += "{PAGE}";
    if (i < lines) s += separator;
  }
  return s;
}

// output_destination marks a case written through save_output instead of create.
struct OracleCase {
  const char* name;
  pdf::Request request;
  bool output_destination = false;
};

std::vector<OracleCase> oracle_cases() {
  std::vector<OracleCase> cases;
  // Each case starts from the 130-line CR LF sample and a producer with a version, and its edit
  // changes the rest.
  auto add = [&](const char* name, auto&& edit, bool output = false) {
    OracleCase c{name, {}, output};
    c.request.text = sample_text(130, "\r\n");
    c.request.producer = pdf::producer_name("5.2");
    edit(c.request);
    cases.push_back(c);
  };
  add("defaults", [](pdf::Request&) {});
  add("numbers_wrap_times", [](pdf::Request& r) {
    r.font = "Times New Roman";
    r.size = "10";
    r.options = "Contents,PageNum,LineNum,Wrap";
    r.title = "Quarter (Q1) f\xFCr \x80";
    r.author = "J\xF6rg \\ Team";
  });
  add("courier_a4_wrap", [](pdf::Request& r) {
    r.font = "Courier";
    r.page_width = 8.27;
    r.page_height = 11.69;
    r.side_margin = 0.5;
    r.options = "Wrap";
    r.text = sample_text(90, "\n");
  });
  add("cut_lines", [](pdf::Request& r) {
    r.size = "20";
    r.options = "LineNum,Content";
  });
  add("largest_page", [](pdf::Request& r) {
    r.page_width = r.page_height = 1000;
    r.options = "Contents,PageNum,LineNum";
  });
  // Markers only, split by one CR LF, so no line holds any word.
  add("page_breaks_only", [](pdf::Request& r) { r.text = "{PAGE}{PAGE}\r\n{\\P}"; });
  add("output_destination", [](pdf::Request&) {}, true);
  return cases;
}

TEST(PdfOracle, ToolsReadBackEveryLayout) {
  if (!debian_tools_run_here()) GTEST_SKIP() << "qpdf and poppler do not run under Wine";
  const string dir = platform::fs::temp_folder();
  // For each case: write the file, work out the layout and pages it must have, then read it back
  // with the tools.
  for (OracleCase& c : oracle_cases()) {
    SCOPED_TRACE(c.name);
    pdf::Request& r = c.request;
    r.path = dir + "zelko_pdf_" + c.name + ".pdf";
    pdf::Layout l;
    string error, out;
    if (c.output_destination) {
      ASSERT_TRUE(pdf::save_output(r.text, r.path, &error, r.producer)) << error;
      // save_output picks its own layout, so the request gets the same font, size and options for
      // the resolve below to match the file.
      r.font = "Helvetica";
      r.size = "14";
      r.options = "PageNum,Wrap";
    } else {
      ASSERT_TRUE(pdf::create(r, nullptr, &error)) << error;
    }
    ASSERT_TRUE(pdf::resolve(r, &l, &error)) << error;
    pdf::Pagination pages;
    // The pagination gives n, the page count every tool must report.
    ASSERT_TRUE(pdf::paginate(l, r.text, &pages, &error));
    const uint32_t n = uint32_t(pages.lines.size());

    // The structure: qpdf finds nothing to complain about.
    EXPECT_EQ(run("qpdf --check '" + r.path + "'", &out), 0) << out;
    // qpdf must exit with 0, report no syntax or stream errors and print no warning.
    EXPECT_EQ(out.find("WARNING"), string::npos) << out;
    EXPECT_NE(out.find("No syntax or stream encoding errors found"), string::npos) << out;

    // The text, page by page: each printed line with its number, then the page number.
    ASSERT_EQ(run("pdftotext -layout '" + r.path + "' -", &out), 0) << out;
    std::vector<string> page_texts;
    // pdftotext ends each page with a form feed, and anything after the last one is dropped.
    for (size_t start = 0, ff; (ff = out.find('\f', start)) != string::npos; start = ff + 1)
      page_texts.push_back(out.substr(start, ff - start));
    ASSERT_EQ(page_texts.size(), n);
    // The same Lines walker the writer uses, fed page by page with the counts from pagination,
    // gives the expected text of each page.
    pdf::Lines lines(l, r.text, pages.separator);
    string printed_all;
    bool printed_cut = false;
    std::vector<string> titles;
    for (uint32_t p = 0; p < n; ++p) {
      string expected;
      titles.push_back("Page " + std::to_string(p + 1));
      pdf::PrintedLine line;
      for (uint32_t k = 0; k < pages.lines[p] && lines.next(&line); ++k) {
        // The outline title takes the page's first line when it has text, cut at 62 characters
        // back to the last blank when longer.
        if (k == 0 && !line.text.empty()) {
          std::string_view first = line.text.substr(0, 62);
          if (line.text.size() > 62 && first.rfind(' ') != std::string_view::npos)
            first = first.substr(0, first.rfind(' '));
          titles.back() += " - \"" + utf8(first) + "\"";
        }
        // Continuation pieces have number 0 and get no prefix.
        const string number = (l.line_numbers && line.number) ? std::to_string(line.number) + ":  " : "";
        expected += number + utf8(line.text) + "\n";
        // A cut piece adds no line end, while each wrapped piece ends a line so that words stay
        // apart.
        printed_all += string(line.text) + (line.cut ? "" : "\n");
        printed_cut = printed_cut || line.cut;
      }
      if (l.page_numbers) expected += "Page " + std::to_string(p + 1) + " of " + std::to_string(n) + "\n";
      // Both sides go through normalized_lines, since pdftotext spaces words by their position.
      EXPECT_EQ(normalized_lines(page_texts[p]), normalized_lines(expected)) << "page " << p + 1;
    }
    // Independently of our own line breaking: with nothing cut, every word of the text comes
    // back in order.
    if (!printed_cut) {
      string source = r.text;
      // Markers are replaced by a blank, as they leave the printed text.
      for (const char* marker : {"{PAGE}", "{\\P}"})
        for (size_t at; (at = source.find(marker)) != string::npos;) source.replace(at, std::strlen(marker), " ");
      EXPECT_EQ(words(utf8(source)), words(utf8(printed_all)));
    }

    // The document information and the page size.
    ASSERT_EQ(run("pdfinfo '" + r.path + "'", &out), 0) << out;
    // Without a title the file name is the title; the subject is the title field as given, empty
    // when none was set.
    const string title = r.title.empty() ? "zelko_pdf_" + string(c.name) : r.title;
    for (const string& want :
         {"Title:           " + utf8(title) + "\n", "Subject:         " + utf8(r.title) + "\n",
          "Author:          " + utf8(r.author) + "\n", string("Creator:         Zelko Studio\xC2\xAE 5.2\n"),
          string("Producer:        Zelko Studio\xC2\xAE 5.2\n"), "Pages:           " + std::to_string(n) + "\n",
          "Page size:       " + std::to_string(l.width_pt) + " x " + std::to_string(l.height_pt) + " pts"})
      EXPECT_NE(out.find(want), string::npos) << want << " in\n" << out;

    // The outline: one entry a page, titled with the page's first line.
    ASSERT_EQ(run("qpdf --json --json-key=outlines '" + r.path + "'", &out), 0) << out;
    // With bookmarks there is one title a page, found in page order since each search starts where
    // the last match was; without them there are none.
    EXPECT_EQ(count(out, "\"title\": "), l.bookmarks ? n : 0u) << out;
    size_t at = 0;
    for (const string& title : titles) {
      if (!l.bookmarks) break;
      at = out.find("\"title\": \"" + json_escaped(title) + "\"\n", at);
      ASSERT_NE(at, string::npos) << title << " in\n" << out;
    }
    platform::fs::remove_file(r.path);
  }
}

TEST(PdfOracle, PagesLookAsLaidOut) {
  if (!debian_tools_run_here()) GTEST_SKIP() << "poppler does not run under Wine";
  // The text of "Page 1 of 1" sits centred one line below the text area, the first line at
  // the margins: pdftotext reports each word's box in points from the top left.
  pdf::Request r;
  r.path = platform::fs::temp_folder() + "zelko_pdf_boxes.pdf";
  r.text = "First line";
  string error, out;
  ASSERT_TRUE(pdf::create(r, nullptr, &error)) << error;
  ASSERT_EQ(run("pdftotext -bbox '" + r.path + "' -", &out), 0) << out;
  // Finds a word's box in the -bbox output; last takes the final occurrence, so "1" is the one of
  // "of 1" and not of "Page 1".
  auto box = [&](const string& word, bool last = false) {
    const size_t at = last ? out.rfind(">" + word + "<") : out.find(">" + word + "<");
    // The box attributes sit in the "<word" tag just before the word.
    const size_t start = out.rfind("<word", at);
    double x0, y0, x1, y1;
    EXPECT_EQ(std::sscanf(out.c_str() + start, "<word xMin=\"%lf\" yMin=\"%lf\" xMax=\"%lf\" yMax=\"%lf\"", &x0, &y0,
                          &x1, &y1),
              4)
        << out;
    return std::vector<double>{x0, y0, x1, y1};
  };
  const auto first = box("First");
  // The first word starts at the 72-point side margin.
  EXPECT_NEAR(first[0], 72, 0.5);
  EXPECT_NEAR(first[3], 792 - 738 + 12 + 3, 3);  // the baseline one size under the top margin
  const auto page = box("Page");
  EXPECT_NEAR(page[3], 792 - (738 - 59 * 12), 4);  // line 59: below the 57 lines and a blank one
  // The midpoint between "Page" and the last "1" lies near 306, half of 612.
  EXPECT_NEAR((page[0] + box("1", true)[2]) / 2, 306, 6);
  platform::fs::remove_file(r.path);
}

// The documents the tools above read back, as a fingerprint of their bytes: the Windows build,
// where the tools cannot run, must write exactly the same files. After a deliberate change of
// the output, check it natively with the tests above and take the new values from the failure.
TEST(PdfOracle, EveryBuildWritesTheSameBytes) {
  // Hashes of the documents of oracle_cases, in the same order, so a new case needs its value
  // added here.
  const std::pair<const char*, uint64_t> expected[] = {
      {"defaults", 17981438722617818824ull},    {"numbers_wrap_times", 16926409759941425753ull},
      {"courier_a4_wrap", 5041781191452868088ull}, {"cut_lines", 14667326807038345175ull},
      {"largest_page", 14412255106536182176ull},  {"page_breaks_only", 1542559430151276364ull},
      {"output_destination", 15666240505102401568ull},
  };
  const std::vector<OracleCase> cases = oracle_cases();
  ASSERT_EQ(cases.size(), std::size(expected));
  for (size_t i = 0; i < cases.size(); ++i) {
    pdf::Request r = cases[i].request;
    // The path has the same file name as in the read-back test, so the default title, and with it
    // the bytes, are the same.
    r.path = string("zelko_pdf_") + cases[i].name + ".pdf";
    if (cases[i].output_destination) {
      r.font = "Helvetica";
      r.size = "14";
      r.options = "PageNum,Wrap";
    }
    const string doc = rendered(resolved(r), r.text);
    // Starts from the 64-bit FNV-1a offset basis; each byte is XORed in, then the hash is
    // multiplied by the FNV prime, wrapping modulo 2^64.
    uint64_t hash = 14695981039346656037ull;  // FNV-1a
    for (unsigned char c : doc) hash = (hash ^ c) * 1099511628211ull;
    EXPECT_EQ(hash, expected[i].second) << cases[i].name;
  }
}
