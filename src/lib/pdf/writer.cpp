// The document's bytes: catalogue, page tree, font, a page object and a content stream for each
// page, the outline root, the information dictionary, and a cross-reference table that lists
// every object at its offset.
#include <bit>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "base/str.h"
#include "lib/pdf/lines.h"
#include "lib/pdf/pdf.h"
#include "platform/fs.h"
#include "platform/leftovers.h"

namespace pdf {

namespace {

constexpr size_t kBookmarkLine = 62;
constexpr size_t kChunk = 256 * 1024;

// Unicode of the Windows-1252 bytes 0x80-0x9F (five of them are unassigned and keep their value).
constexpr uint16_t kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// Bytes that a literal string in a content stream cannot hold as they stand.
struct EscapeTable {
  bool special[256] = {};
  constexpr EscapeTable() {
    for (int c = 0; c < 0x20; ++c) special[c] = true;
    special[int('(')] = special[int(')')] = special[int('\\')] = true;
  }
};
constexpr EscapeTable kEscape;

void append_number(std::string& out, long long v) {
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  out.append(buf, size_t(r.ptr - buf));
}

// For eight bytes, a mask whose lowest set bit falls in the first byte below 0x20 or equal to
// "(", ")" or "\" (a borrow may set higher bits too; the lowest is exact); 0 when there is none.
inline uint64_t special_mask(uint64_t x) {
  constexpr uint64_t kOnes = 0x0101010101010101ull, kHigh = 0x8080808080808080ull;
  auto zero_byte = [](uint64_t v) { return (v - kOnes) & ~v & kHigh; };
  return ((x - 0x20 * kOnes) & ~x & kHigh) | zero_byte(x ^ ('(' * kOnes)) | zero_byte(x ^ (')' * kOnes)) |
         zero_byte(x ^ ('\\' * kOnes));
}

// The first byte from p on that needs an escape, or end. Eight bytes at a time.
inline const unsigned char* next_special(const unsigned char* p, const unsigned char* end) {
  for (uint64_t word; end - p >= 8; p += 8) {
    std::memcpy(&word, p, 8);
    if (const uint64_t mask = special_mask(word)) {
      if constexpr (std::endian::native == std::endian::little) return p + (std::countr_zero(mask) >> 3);
      while (!kEscape.special[*p]) ++p;
      return p;
    }
  }
  while (p < end && !kEscape.special[*p]) ++p;
  return p;
}

// A line's bytes inside "(...)": parentheses and backslash take a backslash, control bytes an
// octal escape; every other byte stands as it is and the font's encoding names its glyph.
void append_escaped(std::string& out, std::string_view s) {
  // Room for the worst case (every byte an octal escape), given back at the end.
  const size_t old = out.size();
  out.resize(old + 4 * s.size());
  char* d = out.data() + old;
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  const auto* end = p + s.size();
  while (p < end) {
    const auto* run = p;
    p = next_special(p, end);
    std::memcpy(d, run, size_t(p - run));
    d += p - run;
    if (p == end) break;
    const unsigned char c = *p++;
    *d++ = '\\';
    if (c >= 0x20) {
      *d++ = char(c);
    } else {
      *d++ = char('0' + (c >> 6));
      *d++ = char('0' + ((c >> 3) & 7));
      *d++ = char('0' + (c & 7));
    }
  }
  out.resize(size_t(d - out.data()));
}

// A text string outside the page content (bookmark titles, document information): printable
// ASCII as a literal string, anything else as UTF-16 so that every reader shows the same
// characters. Control bytes become blanks.
void append_text_string(std::string& out, std::string_view s) {
  bool plain = true;
  for (unsigned char c : s) plain = plain && c >= 0x20 && c < 0x7F;
  if (plain) {
    out.push_back('(');
    append_escaped(out, s);
    out.push_back(')');
    return;
  }
  static constexpr char kHex[] = "0123456789ABCDEF";
  out += "<FEFF";
  for (unsigned char c : s) {
    unsigned u = c < 0x20 ? 0x20u : (c >= 0x80 && c < 0xA0) ? kCp1252High[c - 0x80] : c;
    for (int shift = 12; shift >= 0; shift -= 4) out.push_back(kHex[(u >> shift) & 15]);
  }
  out.push_back('>');
}

// A name object: bytes outside the regular printable characters as "#xx".
void append_name(std::string& out, std::string_view s) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  out.push_back('/');
  for (unsigned char c : s) {
    if (c > 0x20 && c < 0x7F && !std::strchr("()<>[]{}/%#", c)) {
      out.push_back(char(c));
    } else {
      out.push_back('#');
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 15]);
    }
  }
}

// Buffers the bytes for the sink and remembers where each object starts.
class Out {
 public:
  Out(Sink& sink, uint32_t objects) : sink_(sink), offsets_(objects, 0) { buf_.reserve(kChunk + 4096); }

  std::string& buf() { return buf_; }
  Out& operator<<(std::string_view s) {
    buf_.append(s);
    return *this;
  }
  Out& operator<<(char c) {
    buf_.push_back(c);
    return *this;
  }
  Out& operator<<(long long v) {
    append_number(buf_, v);
    return *this;
  }
  Out& operator<<(int v) { return *this << (long long)v; }
  Out& operator<<(uint32_t v) { return *this << (long long)v; }
  void object(uint32_t number) {
    offsets_[number] = position();
    *this << number << " 0 obj\n";
  }
  // A large piece goes to the sink without a copy.
  void put(std::string_view big) {
    if (big.size() < kChunk) {
      buf_.append(big);
    } else if (flush()) {
      ok_ = sink_.write(big);
      written_ += big.size();
    }
  }
  void maybe_flush() {
    if (buf_.size() >= kChunk) flush();
  }
  bool flush() {
    if (ok_ && !buf_.empty()) ok_ = sink_.write(buf_);
    written_ += buf_.size();
    buf_.clear();
    return ok_;
  }
  uint64_t position() const { return written_ + buf_.size(); }
  uint64_t offset(uint32_t number) const { return offsets_[number]; }
  bool ok() const { return ok_; }

 private:
  Sink& sink_;
  std::string buf_;
  std::vector<uint64_t> offsets_;
  uint64_t written_ = 0;
  bool ok_ = true;
};

void write_head(Out& out, const Layout& l, uint32_t pages) {
  out << "%PDF-1.3\n";
  out.object(1);
  out << "<< /Type /Catalog\n   /Pages 2 0 R\n";
  if (l.bookmarks) out << "   /Outlines " << pages * 2 + 4 << " 0 R\n   /PageMode /UseOutlines\n";
  out << ">>\nendobj\n\n";
  out.object(2);
  out << "<< /Type /Pages\n   /Kids [\n";
  for (uint32_t p = 1; p <= pages; ++p) {
    out << "   " << p * 2 + 2 << " 0 R\n";
    out.maybe_flush();
  }
  out << "   ]\n   /Count " << pages << "\n>>\nendobj\n\n";
  out.object(3);
  out << "<< /Type /Font\n /Subtype /Type1\n /Name /F1\n /BaseFont ";
  append_name(out.buf(), l.base_font);
  out << "\n";
  // The standard text fonts read the bytes as Windows-1252; the two symbol fonts have their own.
  if (!l.symbolic) out << " /Encoding /WinAnsiEncoding\n";
  out << ">>\nendobj\n\n";
}

// The content stream of one page; the page's first line goes to first (for its bookmark).
void build_content(const Layout& l, Lines& lines, uint32_t count, uint32_t page, uint32_t pages,
                   std::string& s, std::string& first, uint32_t* cut) {
  s.clear();
  first.clear();
  s += "BT\n/F1 ";
  append_number(s, l.size);
  s += " Tf\n";
  append_number(s, l.left_pt);
  s += ' ';
  append_number(s, l.top_pt);
  s += " Td\n0 -";
  append_number(s, l.size);
  s += " TD\n";
  PrintedLine line;
  for (uint32_t j = 0; j < count && lines.next(&line); ++j) {
    if (j == 0) first.assign(line.text);
    if (line.cut) ++*cut;
    s += j ? "T* (" : "(";
    if (l.line_numbers && line.number) {
      append_number(s, line.number);
      s += ":  ";
    }
    append_escaped(s, line.text);
    s += ") Tj\n";
  }
  if (l.page_numbers) {
    std::string label = "Page ";
    append_number(label, page);
    label += " of ";
    append_number(label, pages);
    const double half = label.size() / 2.0 * l.char_width;
    append_number(s, (long long)std::trunc(l.width_pt / 2.0 - (half + l.left_pt)));
    s += " 0 Td\n";
    // Down to the line below the text area (an empty page counts its first line as used).
    const uint32_t used = count ? count : 1;
    for (uint32_t k = 0; k < 1 + (uint32_t(l.lines_per_page) - used); ++k) s += "T* ( ) Tj\n";
    s += "T* (";
    s += label;
    s += ") Tj\n";
  }
  s += "ET\n";
}

// The page's bookmark entries: its title, where it leads, and its neighbours.
void write_bookmark(Out& out, const Layout& l, uint32_t page, uint32_t pages, std::string_view first) {
  std::string title = "Page ";
  append_number(title, page);
  if (!first.empty()) {
    if (first.size() > kBookmarkLine) {
      first = first.substr(0, kBookmarkLine);
      size_t blank = first.rfind(' ');
      if (blank != std::string_view::npos && blank > 0) first = first.substr(0, blank);
    }
    title += " - \"";
    title += first;
    title += '"';
  }
  out << "  /Title ";
  append_text_string(out.buf(), title);
  out << "\n  /Dest [" << page * 2 + 2 << " 0 R /XYZ 0 " << l.height_pt << " 0]\n";
  if (page > 1) out << "  /Prev " << page * 2 << " 0 R\n";
  if (page < pages) out << "  /Next " << page * 2 + 4 << " 0 R\n";
}

void write_page(Out& out, const Layout& l, uint32_t page, uint32_t pages, const std::string& content,
                std::string_view first) {
  out.object(page * 2 + 2);
  out << "<< /Type /Page\n /Parent 2 0 R\n";
  if (l.bookmarks) write_bookmark(out, l, page, pages, first);
  out << " /MediaBox [0 0 " << l.width_pt << ' ' << l.height_pt << "]\n /Contents " << page * 2 + 3
      << " 0 R\n /Resources << /ProcSet [/PDF /Text]\n    /Font << /F1 3 0 R >>\n >>\n>>\nendobj\n\n";
  out.object(page * 2 + 3);
  out << "<< /Length " << (long long)content.size() << " >>\nstream\n";
  out.put(content);
  out << "endstream\nendobj\n\n";
  out.maybe_flush();
}

void write_tail(Out& out, const Layout& l, uint32_t pages) {
  uint32_t info = pages * 2 + 4;
  if (l.bookmarks) {
    out.object(info);
    out << "<< /Type /Outlines\n /First 4 0 R\n /Last " << pages * 2 + 2 << " 0 R\n /Count " << pages
        << "\n>>\nendobj\n\n";
    ++info;
  }
  out.object(info);
  const std::pair<const char*, const std::string*> entries[] = {
      {"/Producer ", &l.producer}, {"/Subject ", &l.subject}, {"/Creator ", &l.creator},
      {"/Title ", &l.title},       {"/Author ", &l.author}};
  out << "<<\n";
  for (const auto& [key, value] : entries) {
    out << key;
    append_text_string(out.buf(), *value);
    out << "\n";
  }
  out << ">>\nendobj\n";
  // Every entry is 20 bytes: ten digits of offset, five of generation, the kind, blank, LF.
  const uint64_t xref = out.position();
  out << "xref\n0 " << info + 1 << "\n0000000000 65535 f \n";
  char entry[21];
  for (uint32_t n = 1; n <= info; ++n) {
    std::snprintf(entry, sizeof entry, "%010llu 00000 n \n", (unsigned long long)out.offset(n));
    out << std::string_view(entry, 20);
    out.maybe_flush();
  }
  out << "\ntrailer\n << /Size " << info + 1 << "\n /Info " << info << " 0 R /Root 1 0 R\n >>\nstartxref\n"
      << (long long)xref << "\n%%EOF\n";
}

bool write_pages(const Layout& l, std::string_view text, const Pagination& p, Sink& sink, Summary* summary,
                 const Progress& progress) {
  const uint32_t pages = uint32_t(p.lines.size());
  Out out(sink, pages * 2 + 6);
  write_head(out, l, pages);
  Lines lines(l, text, p.separator);
  std::string content, first;
  uint32_t cut = 0;
  const bool report = progress && pages >= kProgressFrom;
  for (uint32_t page = 1; page <= pages && out.ok(); ++page) {
    if (report) progress(page, pages);
    build_content(l, lines, p.lines[page - 1], page, pages, content, first, &cut);
    write_page(out, l, page, pages, content, first);
  }
  write_tail(out, l, pages);
  if (!out.flush()) return false;
  if (summary) *summary = {pages, out.position(), cut};
  return true;
}

// Bytes appended to a text.
class StringSink : public Sink {
 public:
  explicit StringSink(std::string* out) : out_(out) {}
  bool write(std::string_view bytes) override {
    out_->append(bytes);
    return true;
  }

 private:
  std::string* out_;
};

int64_t g_write_limit = -1;

// Bytes written to an open file; remembers the system's reason when a write fails.
class FileSink : public Sink {
 public:
  explicit FileSink(platform::fs::File f) : f_(f) {}
  bool write(std::string_view bytes) override {
    if (g_write_limit >= 0 && written_ + int64_t(bytes.size()) > g_write_limit) {
      reason_ = std::strerror(ENOSPC);
      return false;
    }
    buffer_.append(bytes);
    if (buffer_.size() >= kBlock && !flush()) return false;
    written_ += int64_t(bytes.size());
    return true;
  }
  // Closes the file; false (with the reason) when the last bytes could not be written.
  bool close() {
    const bool ok = flush();
    platform::fs::close(f_);
    return ok;
  }
  const std::string& reason() const { return reason_; }

 private:
  static constexpr size_t kBlock = size_t(1) << 16;

  bool flush() {
    const bool ok = buffer_.empty() || platform::fs::write(f_, buffer_);
    if (!ok && reason_.empty()) reason_ = platform::fs::last_error_text();
    buffer_.clear();
    return ok;
  }

  platform::fs::File f_;
  std::string buffer_;
  int64_t written_ = 0;
  std::string reason_;
};

std::string file_error(std::string_view what, const std::string& path, std::string_view reason) {
  return str::cat({"Cannot ", what, " the PDF file \"", path, "\": ", reason});
}

}  // namespace

bool write(const Layout& layout, std::string_view text, Sink& out, Summary* summary, std::string* error,
           const Progress& progress) {
  if (text.empty()) {
    *error = kNoText;
    return false;
  }
  Pagination p;
  if (!paginate(layout, text, &p, error)) return false;
  if (write_pages(layout, text, p, out, summary, progress)) return true;
  *error = "The PDF document could not be written";
  return false;
}

bool render(const Layout& layout, std::string_view text, std::string* out, Summary* summary,
            std::string* error) {
  out->clear();
  StringSink sink(out);
  return write(layout, text, sink, summary, error);
}

bool save(const std::string& path, const Layout& layout, std::string_view text, Summary* summary,
          std::string* error, const Progress& progress) {
  if (path.empty() || text.empty()) {
    *error = kNoText;
    return false;
  }
  Pagination p;
  if (!paginate(layout, text, &p, error)) return false;
  // One character more than the path keeps the temporary within the system's path limit. It
  // is noted as this program's temporary until it is in place or removed, so that a start
  // after a kill removes it.
  const std::string temp = path + "~";
  platform::fs::remove_file(temp);
  platform::leftovers::note_temporary(temp);
  struct Forget {
    const std::string& temp;
    ~Forget() { platform::leftovers::forget_temporary(temp); }
  } forget{temp};
  const platform::fs::File f = platform::fs::open(temp, platform::fs::OpenMode::kCreate);
  if (f == platform::fs::kNoFile) {
    *error = file_error("create", path, platform::fs::last_error_text());
    return false;
  }
  FileSink sink(f);
  const bool written = write_pages(layout, text, p, sink, summary, progress);
  if (!sink.close() || !written) {
    platform::fs::remove_file(temp);
    *error = file_error("write", path, sink.reason());
    return false;
  }
  std::string reason;
  if (!platform::fs::replace_file(temp, path, &reason)) {
    platform::fs::remove_file(temp);
    *error = file_error("replace", path, reason);
    return false;
  }
  return true;
}

bool create(const Request& request, Summary* summary, std::string* error, const Progress& progress) {
  if (request.path.empty() || request.text.empty()) {
    *error = kNoText;
    return false;
  }
  Layout layout;
  return resolve(request, &layout, error) && save(request.path, layout, request.text, summary, error, progress);
}

bool save_output(std::string_view text, const std::string& path, std::string* error, std::string_view producer) {
  Request r;
  r.path = path;
  r.font = "Helvetica";
  r.size = "14";
  r.side_margin = 1;
  r.top_margin = 0.75;
  r.page_width = 8.5;
  r.page_height = 11;
  r.options = "PageNum,Wrap";
  r.producer = std::string(producer);
  if (path.empty() || text.empty()) {
    *error = kNoText;
    return false;
  }
  Layout layout;
  return resolve(r, &layout, error) && save(path, layout, text, nullptr, error);
}

std::string cut_warning(const Summary& summary) {
  if (summary.lines_cut == 0) return {};
  return str::cat({str::unum(summary.lines_cut),
                   " line(s) longer than the PDF page were cut at its width; the Wrap option keeps them whole"});
}

void set_write_limit(int64_t bytes) { g_write_limit = bytes; }

}  // namespace pdf
