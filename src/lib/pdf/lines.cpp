// Printed lines and where the pages break.
#include "lib/pdf/lines.h"

#include <cstring>

namespace pdf {

namespace {

constexpr std::string_view kPageMarkers[] = {"{PAGE}", "{\\P}"};
constexpr size_t kTabStop = 8;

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

Lines::Lines(const Layout& layout, std::string_view text, std::string_view separator)
    : text_(text),
      sep_(separator),
      chars_per_line_(layout.chars_per_line),
      wrap_(layout.wrap),
      numbers_(layout.line_numbers),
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
  const size_t room = size_t(chars_per_line_ - prefix);
  const std::string_view rest = line_.substr(offset_);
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

}  // namespace

bool paginate(const Layout& layout, std::string_view text, Pagination* out, std::string* error) {
  out->separator = line_separator(text);
  out->lines.assign(1, 0);
  out->lines_cut = 0;
  Lines lines(layout, text, out->separator);
  const uint32_t per_page = uint32_t(layout.lines_per_page);
  PrintedLine line;
  for (;;) {
    if (out->lines.back() == per_page) {
      if (!lines.more()) break;
      if (!open_page(out, error)) return false;
    }
    if (!lines.next(&line)) break;
    ++out->lines.back();
    if (line.cut) ++out->lines_cut;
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
