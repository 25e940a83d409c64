// The printed lines of a text, one after another: source lines split at the separator, page-break
// markers taken out, tabs set as blanks, long lines wrapped at a space or cut at the page width.
// Pagination and the writer walk the same lines, so both see the same pages.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "lib/pdf/pdf.h"

namespace pdf {

struct PrintedLine {
  std::string_view text;  // valid until the next call of next()
  uint32_t number = 0;    // source line number (1-based); 0 for a wrapped continuation
  int breaks = 0;         // page-break markers that end the page after this line
  bool cut = false;       // the rest of the source line was dropped at the page width
};

class Lines {
 public:
  // Without measure, lines are cut or wrapped by the estimated width alone (enough to count
  // them when nothing wraps).
  Lines(const Layout& layout, std::string_view text, std::string_view separator, bool measure = true);
  // False at the end of the text, or when a line number leaves no room for text (failed()).
  bool next(PrintedLine* out);
  bool more() const { return loaded_ || pos_ < text_.size(); }
  bool failed() const { return failed_; }

 private:
  void load();
  size_t find_separator(size_t from) const;
  std::string_view clean(std::string_view raw, int* breaks);
  size_t fitting(std::string_view s, int64_t used, size_t most) const;
  int64_t width(unsigned char c) const;

  std::string_view text_, sep_;
  int chars_per_line_;
  bool monospace_;
  int64_t paper_;  // room from the left margin to the paper's edge, thousandths of the size
  const uint16_t* widths_;
  bool wrap_, numbers_, measure_;
  size_t pos_ = 0;  // start of the next source line
  // Positions of the next "{" and tab at or after pos_, so most lines need no scan of their own.
  size_t next_brace_ = 0, next_tab_ = 0;
  bool loaded_ = false, failed_ = false;
  std::string_view line_;  // the current source line, cleaned
  size_t offset_ = 0;      // how much of it is printed
  uint32_t number_ = 0;
  int breaks_ = 0;
  std::string scratch_;
};

// Number of decimal digits of v.
inline int digits(uint64_t v) {
  int n = 1;
  while (v >= 10) v /= 10, ++n;
  return n;
}

}  // namespace pdf
