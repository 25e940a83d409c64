// Printed lines and where the pages break.
#include "lib/pdf/lines.h"

#include <cstring>

namespace pdf {

namespace {

constexpr std::string_view kPageMarkers[] = {"{PAGE}", "{\\P}"};
constexpr size_t kTabStop = 8;

// The estimate of a character's width (a fixed share of the size) keeps ordinary text within
// the margins, but a line of capitals or wide signs would run past the paper's edge. To stop
// that, each character also counts with the widest advance it has among the standard Helvetica,
// Helvetica-Bold, Times-Roman, Times-Bold and Times-Italic faces (thousandths of the size,
// bytes 0x20-0xFF in Windows-1252 order); Courier is 600 throughout.
constexpr uint16_t kWidest[224] = {
    278,  333,  555,  556,  556, 1000,  833,  278,  333,  333,  500,  675,  278,  333,  278,  278,
    556,  556,  556,  556,  556,  556,  556,  556,  556,  556,  333,  333,  675,  675,  675,  611,
   1015,  722,  722,  722,  722,  667,  611,  778,  778,  389,  556,  778,  667,  944,  722,  778,
    667,  778,  722,  667,  667,  722,  722, 1000,  722,  722,  667,  389,  278,  389,  584,  556,
    333,  556,  611,  556,  611,  556,  333,  611,  611,  278,  333,  556,  278,  889,  611,  611,
    611,  611,  444,  556,  333,  611,  556,  778,  556,  556,  500,  480,  280,  480,  584,  278,
    556,  278,  333,  556,  556, 1000,  556,  556,  333, 1000,  667,  333, 1000,  278,  667,  278,
    278,  333,  333,  556,  556,  350,  556, 1000,  333, 1000,  556,  333,  944,  278,  500,  722,
    278,  389,  556,  556,  556,  556,  280,  556,  333,  760,  370,  556,  675,  278,  760,  333,
    400,  675,  333,  333,  333,  611,  556,  278,  333,  333,  365,  556,  834,  834,  834,  611,
    722,  722,  722,  722,  722,  722, 1000,  722,  667,  667,  667,  667,  389,  389,  389,  389,
    722,  722,  778,  778,  778,  778,  778,  675,  778,  722,  722,  722,  722,  722,  667,  611,
    556,  556,  556,  556,  556,  556,  889,  556,  556,  556,  556,  556,  278,  278,  278,  278,
    611,  611,  611,  611,  611,  611,  611,  675,  611,  611,  611,  611,  611,  556,  611,  556,
};
constexpr int64_t kWidestOfAll = 1015;
constexpr int64_t kMonospace = 600;

// The same for every byte; control bytes have no glyph.
struct WidthTable {
  uint16_t of[256] = {};
  constexpr WidthTable(bool monospace) {
    for (int c = 0x20; c < 256; ++c) of[c] = monospace ? uint16_t(kMonospace) : kWidest[c - 0x20];
  }
};
constexpr WidthTable kProportional(false), kFixed(true);

size_t find_byte(std::string_view text, char c, size_t from) {
  if (from >= text.size()) return text.size();
  const void* p = std::memchr(text.data() + from, c, text.size() - from);
  return p ? size_t(static_cast<const char*>(p) - text.data()) : text.size();
}

}  // namespace

std::string_view line_separator(std::string_view text) {
  if (text.find("\r\n") != std::string_view::npos) return "\r\n";
  if (text.find('\n') != std::string_view::npos) return "\n";
  if (text.find('\r') != std::string_view::npos) return "\r";
  return "\r\n";
}

Lines::Lines(const Layout& layout, std::string_view text, std::string_view separator, bool measure)
    : text_(text),
      sep_(separator),
      chars_per_line_(layout.chars_per_line),
      monospace_(layout.base_font.rfind("Courier", 0) == 0),
      paper_(int64_t(layout.width_pt - layout.left_pt) * 1000 / layout.size),
      widths_(monospace_ ? kFixed.of : kProportional.of),
      wrap_(layout.wrap),
      numbers_(layout.line_numbers),
      measure_(measure),
      next_brace_(find_byte(text, '{', 0)),
      next_tab_(find_byte(text, '\t', 0)) {}

size_t Lines::find_separator(size_t from) const {
  if (sep_.size() == 1) return find_byte(text_, sep_[0], from);
  for (;;) {
    size_t cr = find_byte(text_, '\r', from);
    if (cr + 1 >= text_.size()) return text_.size();
    if (text_[cr + 1] == '\n') return cr;
    from = cr + 1;
  }
}

std::string_view Lines::clean(std::string_view raw, int* breaks) {
  scratch_.clear();
  for (size_t i = 0; i < raw.size();) {
    const char c = raw[i];
    if (c == '\t') {
      scratch_.append(kTabStop - scratch_.size() % kTabStop, ' ');
      ++i;
      continue;
    }
    if (c == '{') {
      bool marker = false;
      for (std::string_view m : kPageMarkers) {
        if (raw.substr(i, m.size()) == m) {
          ++*breaks;
          i += m.size();
          marker = true;
          break;
        }
      }
      if (marker) continue;
    }
    scratch_.push_back(c);
    ++i;
  }
  return scratch_;
}

int64_t Lines::width(unsigned char c) const { return widths_[c]; }

// How many of the first characters of s (at most most) stay on the paper after used.
size_t Lines::fitting(std::string_view s, int64_t used, size_t most) const {
  const size_t n = s.size() < most ? s.size() : most;
  if (used + int64_t(n) * (monospace_ ? kMonospace : kWidestOfAll) <= paper_) return n;
  // Most lines fit: add them up without a test for each character first.
  int64_t total = used;
  for (size_t i = 0; i < n; ++i) total += widths_[static_cast<unsigned char>(s[i])];
  if (total <= paper_) return n;
  for (size_t i = 0; i < n; ++i) {
    used += width(static_cast<unsigned char>(s[i]));
    if (used > paper_) return i;
  }
  return n;
}

void Lines::load() {
  const size_t end = find_separator(pos_);
  std::string_view raw = text_.substr(pos_, end - pos_);
  if (next_brace_ < pos_) next_brace_ = find_byte(text_, '{', pos_);
  if (next_tab_ < pos_) next_tab_ = find_byte(text_, '\t', pos_);
  breaks_ = 0;
  line_ = (next_brace_ < end || next_tab_ < end) ? clean(raw, &breaks_) : raw;
  pos_ = end < text_.size() ? end + sep_.size() : end;
  ++number_;
  offset_ = 0;
  loaded_ = true;
}

bool Lines::next(PrintedLine* out) {
  if (!loaded_) {
    if (pos_ >= text_.size()) return false;
    load();
  }
  const int prefix = (offset_ == 0 && numbers_) ? digits(number_) + 3 : 0;
  if (chars_per_line_ - prefix < 1) {
    failed_ = true;
    return false;
  }
  const std::string_view rest = line_.substr(offset_);
  size_t room = size_t(chars_per_line_ - prefix);
  // The line number's digits, colon and two blanks.
  const int64_t used = prefix ? (prefix - 3) * width('0') + width(':') + 2 * width(' ') : 0;
  if (measure_) {
    const size_t fit = fitting(rest, used, room);
    if (fit < room) room = fit > 0 ? fit : 1;
  }
  out->number = offset_ == 0 ? number_ : 0;
  out->breaks = 0;
  out->cut = false;
  if (rest.size() <= room || !wrap_) {
    out->cut = rest.size() > room;
    out->text = rest.substr(0, room);
    out->breaks = breaks_;
    loaded_ = false;
    return true;
  }
  // Break after the last blank that keeps the piece within the width; a blank right at the
  // width goes with the break. A word longer than the line is broken where the width ends.
  size_t take = room, skip = room;
  const size_t blank = rest.rfind(' ', room);
  if (blank == room) {
    skip = room + 1;
  } else if (blank != std::string_view::npos) {
    take = skip = blank + 1;
  }
  out->text = rest.substr(0, take);
  offset_ += skip;
  if (offset_ >= line_.size()) {
    out->breaks = breaks_;
    loaded_ = false;
  }
  return true;
}

namespace {

bool open_page(Pagination* p, std::string* error) {
  if (p->lines.size() >= kMaxPages) {
    *error = kTooManyPages;
    return false;
  }
  p->lines.push_back(0);
  return true;
}

// The number of source lines: separators, and one more when the text does not end with one.
uint64_t count_lines(std::string_view text, std::string_view sep) {
  const char* p = text.data();
  const size_t n = text.size();
  uint64_t count = 0;
  if (sep.size() == 1) {
    for (size_t i = 0; i < n; ++i) count += p[i] == sep[0];
  } else {
    for (size_t i = 0; i + 1 < n; ++i) count += (p[i] == '\r') & (p[i + 1] == '\n');
  }
  const bool ends = n >= sep.size() && text.substr(n - sep.size()) == sep;
  return count + (n > 0 && !ends ? 1 : 0);
}

// Without wrap and without a page-break marker, every source line is one printed line and
// only full pages break: the pages follow from the number of lines.
bool paginate_plain(const Layout& layout, std::string_view text, Pagination* out, std::string* error) {
  const uint64_t lines = count_lines(text, out->separator);
  const uint64_t per_page = uint64_t(layout.lines_per_page);
  const uint64_t pages = lines ? (lines + per_page - 1) / per_page : 1;
  if (pages > kMaxPages) {
    *error = kTooManyPages;
    return false;
  }
  if (layout.line_numbers && layout.chars_per_line - (digits(lines) + 3) < 1) {
    *error = kNoRoomForLineNumbers;
    return false;
  }
  out->lines.assign(size_t(pages), uint32_t(per_page));
  out->lines.back() = uint32_t(lines - (pages - 1) * per_page);
  return true;
}

}  // namespace

bool paginate(const Layout& layout, std::string_view text, Pagination* out, std::string* error) {
  out->separator = line_separator(text);
  if (!layout.wrap && text.find('{') == std::string_view::npos) return paginate_plain(layout, text, out, error);
  out->lines.assign(1, 0);
  // Without wrap every source line is one printed line, however it is cut: no need to measure.
  Lines lines(layout, text, out->separator, layout.wrap);
  const uint32_t per_page = uint32_t(layout.lines_per_page);
  PrintedLine line;
  for (;;) {
    if (out->lines.back() == per_page) {
      if (!lines.more()) break;
      if (!open_page(out, error)) return false;
    }
    if (!lines.next(&line)) break;
    ++out->lines.back();
    // Every marker ends a page: the second of two markers leaves an empty page between.
    for (int k = 0; k < line.breaks; ++k)
      if (!open_page(out, error)) return false;
  }
  if (lines.failed()) {
    *error = kNoRoomForLineNumbers;
    return false;
  }
  return true;
}

}  // namespace pdf
