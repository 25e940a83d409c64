// Reading one stream out of a compound document. Every count and sector number in the file is
// checked against the file's size before use, and every chain is cut at the file's sector
// count, so a damaged or hostile file ends in an error rather than a loop or a large allocation.
#include "lib/sheet/compound.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "lib/sheet/bytes.h"

namespace sheet::compound {

namespace {

using bytes::get16;
using bytes::get32;

constexpr std::string_view kSignature("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
constexpr uint32_t kEndOfChain = 0xFFFFFFFE;
constexpr size_t kHeaderSize = 512;
constexpr size_t kEntrySize = 128;
constexpr uint32_t kStreamEntry = 2;
constexpr uint32_t kRootEntry = 5;

bool fail(std::string* error, const char* why) {
  if (error) *error = std::string("The workbook file is damaged (") + why + ")";
  return false;
}

class Container {
 public:
  explicit Container(std::string_view file) : file_(file) {}

  bool open(std::string* error) {
    if (file_.size() < kHeaderSize) return fail(error, "the container header is cut short");
    unsigned shift = get16(file_, 0x1E);
    unsigned mini_shift = get16(file_, 0x20);
    if ((shift != 9 && shift != 12) || mini_shift != 6) return fail(error, "unknown sector size");
    sector_size_ = size_t(1) << shift;
    sectors_ = (file_.size() - 1) / sector_size_;  // sector 0 follows the header's sector
    mini_cutoff_ = get32(file_, 0x38);
    return read_fat(error);
  }

  bool stream(std::string_view wanted_a, std::string_view wanted_b, std::string* out, std::string* error) {
    std::string directory;
    if (!chain(get32(file_, 0x30), fat_, UINT64_MAX, false, &directory, error)) return false;
    size_t entries = directory.size() / kEntrySize;
    if (entries == 0) return fail(error, "no directory");
    int found = -1;
    for (std::string_view wanted : {wanted_a, wanted_b}) {
      for (size_t i = 0; i < entries && found < 0; ++i)
        if (get8(directory, i * kEntrySize + 66) == kStreamEntry && named(directory, i, wanted)) found = int(i);
      if (found >= 0) break;
    }
    if (found < 0) {
      if (error) *error = "The file holds no workbook stream";
      return false;
    }
    const size_t e = size_t(found) * kEntrySize;
    uint32_t start = get32(directory, e + 116);
    uint64_t size = get32(directory, e + 120);
    if (size > file_.size()) return fail(error, "a stream is larger than the file");
    if (size >= mini_cutoff_) return chain(start, fat_, size, false, out, error);
    // Small streams live in the mini stream, the root entry's own data, in 64-byte pieces.
    if (get8(directory, 66) != kRootEntry) return fail(error, "no root entry");
    uint64_t mini_size = get32(directory, 120);
    if (mini_size > file_.size()) return fail(error, "the mini stream is larger than the file");
    if (!chain(start_of_minifat(), fat_, UINT64_MAX, false, &minifat_bytes_, error)) return false;
    minifat_.clear();
    for (size_t i = 0; i + 4 <= minifat_bytes_.size(); i += 4) minifat_.push_back(get32(minifat_bytes_, i));
    if (!chain(get32(directory, 116), fat_, mini_size, false, &mini_stream_, error)) return false;
    return chain(start, minifat_, size, true, out, error);
  }

 private:
  static unsigned get8(std::string_view s, size_t at) { return bytes::get8(s, at); }

  uint32_t start_of_minifat() const { return get32(file_, 0x3C); }

  bool named(const std::string& directory, size_t i, std::string_view wanted) const {
    const size_t e = i * kEntrySize;
    unsigned length = get16(directory, e + 64);  // bytes, with the closing zero
    if (length != (wanted.size() + 1) * 2) return false;
    for (size_t k = 0; k < wanted.size(); ++k) {
      unsigned c = get16(directory, e + 2 * k);
      unsigned w = uint8_t(wanted[k]);
      if (c >= 'a' && c <= 'z') c -= 32;
      if (w >= 'a' && w <= 'z') w -= 32;
      if (c != w) return false;
    }
    return true;
  }

  std::string_view sector(uint32_t n) const {
    size_t at = (size_t(n) + 1) * sector_size_;
    if (n >= sectors_ || at >= file_.size()) return {};
    return file_.substr(at, sector_size_);  // the last sector may be cut short
  }

  // The sector allocation table, gathered from the header's list of its sectors and the
  // chain of extension sectors that carries the rest of that list.
  bool read_fat(std::string* error) {
    uint64_t fat_sectors = get32(file_, 0x2C);
    if (fat_sectors > sectors_) return fail(error, "more table sectors than sectors");
    std::vector<uint32_t> list;
    for (size_t i = 0; i < 109 && list.size() < fat_sectors; ++i) list.push_back(get32(file_, 0x4C + 4 * i));
    uint32_t next = get32(file_, 0x44);
    size_t hops = 0;
    while (list.size() < fat_sectors) {
      std::string_view s = sector(next);
      if (s.size() != sector_size_ || ++hops > sectors_) return fail(error, "a broken table extension");
      for (size_t i = 0; i + 4 < sector_size_ && list.size() < fat_sectors; i += 4) list.push_back(get32(s, i));
      next = get32(s, sector_size_ - 4);
    }
    fat_.reserve(list.size() * (sector_size_ / 4));
    for (uint32_t n : list) {
      std::string_view s = sector(n);
      if (s.size() != sector_size_) return fail(error, "a table sector outside the file");
      for (size_t i = 0; i < sector_size_; i += 4) fat_.push_back(get32(s, i));
    }
    return true;
  }

  // Follows a chain from start through the table, appending each sector (or mini sector)
  // until size bytes are gathered or the chain ends.
  bool chain(uint32_t start, const std::vector<uint32_t>& table, uint64_t size, bool mini, std::string* out,
             std::string* error) {
    out->clear();
    const size_t piece = mini ? 64 : sector_size_;
    const size_t limit = mini ? mini_stream_.size() / 64 : sectors_;
    uint32_t n = start;
    for (size_t hops = 0; out->size() < size && n != kEndOfChain; ++hops) {
      if (hops >= limit || n >= table.size()) return fail(error, "a broken sector chain");
      std::string_view s;
      if (!mini) s = sector(n);
      else if (size_t(n) * 64 < mini_stream_.size()) s = std::string_view(mini_stream_).substr(size_t(n) * 64, 64);
      if (s.empty()) return fail(error, "a sector outside the file");
      out->append(s.substr(0, size_t(std::min<uint64_t>(piece, size - out->size()))));
      n = table[n];
    }
    if (size != UINT64_MAX && out->size() < size) return fail(error, "a stream is cut short");
    return true;
  }

  std::string_view file_;
  size_t sector_size_ = 512;
  size_t sectors_ = 0;
  uint32_t mini_cutoff_ = 4096;
  std::vector<uint32_t> fat_;
  std::vector<uint32_t> minifat_;
  std::string minifat_bytes_;
  std::string mini_stream_;
};

}  // namespace

bool is_compound(std::string_view file) { return file.substr(0, kSignature.size()) == kSignature; }

bool workbook_stream(std::string_view file, std::string* stream, std::string* error) {
  Container c(file);
  return c.open(error) && c.stream("Workbook", "Book", stream, error);
}

}  // namespace sheet::compound
