// Arbitrary text and parameters through the PDF writer. The first bytes choose the font, size,
// margins, page and options; the rest is the text. Every document written must hold together:
// each object where the cross-reference table says, each stream as long as its /Length, and the
// page count the summary gives. Counted and walked pagination agree.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "lib/pdf/pdf.h"

namespace {

void check(bool ok) {
  if (!ok) __builtin_trap();
}

size_t number_at(const std::string& s, size_t at) {
  size_t v = 0;
  while (at < s.size() && s[at] >= '0' && s[at] <= '9') v = v * 10 + size_t(s[at++] - '0');
  return v;
}

void check_document(const std::string& doc, const pdf::Summary& summary, bool outline) {
  check(doc.size() == summary.bytes);
  const size_t sx = doc.rfind("startxref\n");
  check(sx != std::string::npos);
  const size_t xref = number_at(doc, sx + 10);
  check(doc.compare(xref, 7, "xref\n0 ") == 0);
  const size_t size = number_at(doc, xref + 7);
  check(size == summary.pages * 2 + (outline ? 6 : 5));
  size_t entry = doc.find('\n', xref + 7) + 1 + 20;
  size_t streams = 0;
  for (size_t n = 1; n < size; ++n, entry += 20) {
    const std::string head = std::to_string(n) + " 0 obj\n";
    const size_t at = number_at(doc, entry);
    check(doc.compare(at, head.size(), head) == 0);
    // The text may hold anything, "/Length" too: only the object's own header counts.
    if (doc.compare(at + head.size(), 11, "<< /Length ") != 0) continue;
    const size_t length = number_at(doc, at + head.size() + 11);
    const size_t start = doc.find(">>\nstream\n", at) + 10;
    check(doc.compare(start + length, 10, "endstream\n") == 0);
    ++streams;
  }
  check(streams == summary.pages);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 8) return 0;
  static const char* const kFonts[] = {"Arial", "Times New Roman", "courier", "", "Comic Sans (MS)", "Symbol"};
  static const char* const kSizes[] = {"12", "0", "-5", "1", "7", "36", "200", "10000"};
  pdf::Request r;
  r.path = "fuzz.pdf";
  r.font = kFonts[data[0] % 6];
  r.size = kSizes[data[1] % 8];
  r.side_margin = (data[2] % 64) / 8.0 - 1;  // -1 to 6.875 inches
  r.top_margin = (data[3] % 64) / 8.0 - 1;
  r.page_width = data[4] % 2 ? (data[4] >> 1) / 8.0 : 8.5;  // up to 16 inches
  r.page_height = data[5] % 2 ? (data[5] >> 1) / 8.0 : 11;
  r.options.clear();
  if (data[6] & 1) r.options += "Contents,";
  if (data[6] & 2) r.options += "PageNum,";
  if (data[6] & 4) r.options += "LineNum,";
  if (data[6] & 8) r.options += "Wrap";
  r.title = (data[7] & 1) ? "T (\\) \xE9" : "";
  const std::string_view text(reinterpret_cast<const char*>(data + 8), size - 8);

  pdf::Layout layout;
  std::string error, doc;
  if (!pdf::resolve(r, &layout, &error)) {
    check(!error.empty());
    return 0;
  }
  check(layout.lines_per_page >= 1 && layout.chars_per_line >= 1 && layout.chars_per_line <= pdf::kMaxLineChars);
  pdf::Summary summary;
  if (!pdf::render(layout, text, &doc, &summary, &error)) {
    check(!error.empty());
    return 0;
  }
  check_document(doc, summary, layout.bookmarks);
  // Without wrap, pages counted from the separators and pages found line by line (a "{" in
  // front forces that walk) agree.
  if (!layout.wrap && text.find('{') == std::string_view::npos) {
    pdf::Pagination counted, walked;
    const bool a = pdf::paginate(layout, text, &counted, &error);
    const bool b = pdf::paginate(layout, "{ " + std::string(text), &walked, &error);
    check(a == b && (!a || counted.lines == walked.lines));
  }
  return 0;
}
