// PDF documents from plain text: the "Create Adobe PDF" action and the "PDF" output destination
// both come here. A document is PDF 1.3 with one standard Type 1 font, a fixed number of lines a
// page, and optional line numbers, page numbers, word wrap and one bookmark a page.
//
// Portable code: it uses the standard library, base/ and platform/fs only. A caller turns a
// step's fields into a Request (texts expanded, inch values evaluated), resolve() applies the
// defaults and limits, and save() writes the file. Text is 8-bit in the Windows-1252 code page.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace pdf {

// The fields of a request. Member defaults are those a new step starts with; an empty or zero
// field still gets its default from resolve().
struct Request {
  std::string path;                          // the output file
  std::string text;
  std::string font = "Arial";                // as typed; mapped to a standard font
  std::string size = "12";                   // points, by the leading-number rule
  double side_margin = 1;                    // inches, left and right
  double top_margin = 0.75;                  // inches, top and bottom
  double page_width = 8.5;                   // inches
  double page_height = 11;                   // inches
  std::string title;                         // title and subject
  std::string author;
  std::string options = "Contents,PageNum";  // "Content", "PageNum", "LineNum", "Wrap"
  std::string producer;                      // producer and creator; see producer_name()
};

// Everything the writer uses, with every default applied and every derived value worked out.
struct Layout {
  std::string base_font = "Helvetica";  // the font's name in the file
  bool symbolic = false;                // Symbol and ZapfDingbats keep their own encoding
  int size = 12;                        // points
  double char_width = 12 * 0.47;        // estimated width of one character, points
  double side_margin = 1, top_margin = 0.75, page_width = 8.5, page_height = 11;  // inches
  int width_pt = 612, height_pt = 792;
  int left_pt = 72;         // where lines start
  int top_pt = 738;         // page height less the top margin; the first line sits one size lower
  int lines_per_page = 57;  // printed lines, wrapped pieces included
  int chars_per_line = 82;  // most characters of one printed line, line number included
  bool bookmarks = true, page_numbers = true, line_numbers = false, wrap = false;
  std::string producer = "Zelko Studio", creator = "Zelko Studio";
  std::string title, subject, author;
};

// Most characters one printed line ever holds, whatever the page width.
inline constexpr int kMaxLineChars = 447;
// A reader need not handle more than 8,388,607 objects; two a page and five besides.
inline constexpr uint32_t kMaxPages = (8388607u - 5u) / 2u;

// Error texts (a caller puts them in the step error as they stand).
inline constexpr std::string_view kNoText = "No text/data provided";
inline constexpr std::string_view kTooManyPages = "The text needs more than 4194301 PDF pages";
inline constexpr std::string_view kNoRoomForLineNumbers = "The PDF page is too narrow for line numbers";

// Applies the defaults, mappings and limits to a request. False, with the reason in error,
// when the margins or the font size leave no room for text on the page.
bool resolve(const Request& request, Layout* layout, std::string* error);

// The producer text for a program version such as "5.2": "Zelko Studio® 5.2" (® as byte 0xAE).
std::string producer_name(std::string_view short_version);

// The line separator a text uses: CR LF when it holds one, else LF, else CR, else CR LF.
std::string_view line_separator(std::string_view text);

// Where the pages of a text break: the number of printed lines on each page.
struct Pagination {
  std::string_view separator;
  std::vector<uint32_t> lines;  // one entry a page
};
bool paginate(const Layout& layout, std::string_view text, Pagination* out, std::string* error);

// What a written document holds.
struct Summary {
  uint32_t pages = 0;
  uint64_t bytes = 0;
  uint32_t lines_cut = 0;  // lines cut at the page width (no word wrap)
};

// Receives a document's bytes in order; false stops the writer.
class Sink {
 public:
  virtual ~Sink() = default;
  virtual bool write(std::string_view bytes) = 0;
};

// Told the page about to be written, for a status line, when a document has more than 50 pages.
using Progress = std::function<void(uint32_t page, uint32_t pages)>;
inline constexpr uint32_t kProgressFrom = 51;

// Writes the document for a text to a sink. Memory besides the text: one page's content and
// about 20 bytes a page.
bool write(const Layout& layout, std::string_view text, Sink& out, Summary* summary, std::string* error,
           const Progress& progress = {});
// The whole document as bytes.
bool render(const Layout& layout, std::string_view text, std::string* out, Summary* summary,
            std::string* error);
// Writes the document to a file beside the path and then puts it in the path's place, so a
// failed write leaves any earlier file as it was.
bool save(const std::string& path, const Layout& layout, std::string_view text, Summary* summary,
          std::string* error, const Progress& progress = {});
// resolve() and save() for a request.
bool create(const Request& request, Summary* summary, std::string* error, const Progress& progress = {});
// The step output destination: the text in Helvetica 14 point, side margins of 1 inch, top and
// bottom margins of 0.75 inch, an 8.5 x 11 inch page, page numbers and word wrap.
bool save_output(std::string_view text, const std::string& path, std::string* error,
                 std::string_view producer = {});

// The note for a caller's log when lines were cut at the page width; empty when none were.
std::string cut_warning(const Summary& summary);

// Test seam: file writes of save() fail once this many bytes are written; negative: never.
void set_write_limit(int64_t bytes);

}  // namespace pdf
