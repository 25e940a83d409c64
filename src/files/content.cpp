// The loops here run over every byte of files that may be gigabytes long: they work on 16
// bytes at a time (vector types the compiler maps to the processor's own) and call no C
// runtime routine in the inner loop.
#include "files/content.h"

#include <array>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

namespace files {

namespace fs = platform::fs;

// ---------------------------------------------------------------- reading in blocks

FileReader::FileReader(const std::string& path) : file_(fs::open(path, fs::OpenMode::kRead)) {}

FileReader::~FileReader() { fs::close(file_); }

bool FileReader::next(size_t max, std::string_view* block) {
  *block = {};
  if (!is_open()) return false;
  if (buffer_.size() < max) buffer_.resize(max);
  size_t done = 0;
  if (!fs::read(file_, buffer_.data(), max, &done)) return false;
  *block = std::string_view(buffer_.data(), done);
  return true;
}

namespace {

constexpr size_t kBlock = size_t(256) << 10;        // a block that stays in the processor's cache
constexpr uint64_t kProgressEvery = uint64_t(32) << 20;

using Bytes16 = unsigned char __attribute__((vector_size(16)));

Bytes16 load16(const char* p) {
  Bytes16 v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

bool any_set(Bytes16 v) {
  uint64_t half[2];
  std::memcpy(half, &v, sizeof half);
  return (half[0] | half[1]) != 0;
}

uint64_t sum_lanes(Bytes16 v) {
  uint64_t sum = 0;
  for (int k = 0; k < 16; ++k) sum += v[k];
  return sum;
}

// How many line breaks p[0, n) holds, in one pass: every LF, and every CR that no LF follows
// within the block (a CR at the very end counts).
uint64_t count_breaks(const char* p, size_t n) {
  const Bytes16 cr = Bytes16{} + static_cast<unsigned char>('\r');
  const Bytes16 lf = Bytes16{} + static_cast<unsigned char>('\n');
  uint64_t count = 0;
  size_t i = 0;
  auto at = [&](size_t k) {
    Bytes16 x = load16(p + k);
    return (Bytes16)((x == lf) | ((x == cr) & (load16(p + k + 1) != lf)));
  };
  while (n - i > 64) {
    Bytes16 a = {}, b = {}, d = {}, e = {};
    for (int round = 0; round < 255 && n - i > 64; ++round, i += 64) {
      a -= at(i);
      b -= at(i + 16);
      d -= at(i + 32);
      e -= at(i + 48);
    }
    count += sum_lanes(a) + sum_lanes(b) + sum_lanes(d) + sum_lanes(e);
  }
  for (; i < n; ++i) count += p[i] == '\n' || (p[i] == '\r' && !(i + 1 < n && p[i + 1] == '\n'));
  return count;
}

#if defined(__x86_64__)
// The same count 32 bytes at a time, for processors that have AVX2 (asked once, at the first
// count). Only on 64-bit builds: there the stack keeps the 32-byte alignment such vectors
// may be spilled with.
using Bytes32 = unsigned char __attribute__((vector_size(32)));

__attribute__((target("avx2"))) uint64_t count_breaks_avx2(const char* p, size_t n) {
  const Bytes32 cr = Bytes32{} + static_cast<unsigned char>('\r');
  const Bytes32 lf = Bytes32{} + static_cast<unsigned char>('\n');
  uint64_t count = 0;
  size_t i = 0;
  while (n - i > 128) {
    Bytes32 a = {}, b = {};
    for (int round = 0; round < 255 && n - i > 128; ++round, i += 64) {
      Bytes32 x, y, u, v;
      std::memcpy(&x, p + i, 32);
      std::memcpy(&y, p + i + 1, 32);
      std::memcpy(&u, p + i + 32, 32);
      std::memcpy(&v, p + i + 33, 32);
      a -= (Bytes32)((x == lf) | ((x == cr) & (y != lf)));
      b -= (Bytes32)((u == lf) | ((u == cr) & (v != lf)));
    }
    for (int k = 0; k < 32; ++k) count += uint64_t(a[k]) + b[k];
  }
  for (; i < n; ++i) count += p[i] == '\n' || (p[i] == '\r' && !(i + 1 < n && p[i + 1] == '\n'));
  return count;
}

uint64_t count_line_breaks(const char* p, size_t n) {
  static const bool wide = __builtin_cpu_supports("avx2");
  return wide ? count_breaks_avx2(p, n) : count_breaks(p, n);
}
#else
uint64_t count_line_breaks(const char* p, size_t n) { return count_breaks(p, n); }
#endif

}  // namespace

// ---------------------------------------------------------------- CRC-32

namespace {

constexpr std::array<std::array<uint32_t, 256>, 8> make_crc_tables() {
  std::array<std::array<uint32_t, 256>, 8> t{};
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t c = i;
    for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    t[0][i] = c;
  }
  for (uint32_t i = 0; i < 256; ++i)
    for (int s = 1; s < 8; ++s) t[size_t(s)][i] = (t[size_t(s - 1)][i] >> 8) ^ t[0][t[size_t(s - 1)][i] & 0xFF];
  return t;
}

constexpr auto kCrc = make_crc_tables();

}  // namespace

uint32_t crc32(std::string_view data, uint32_t crc) {
  uint32_t c = ~crc;
  const auto* p = reinterpret_cast<const unsigned char*>(data.data());
  size_t n = data.size();
  // Eight bytes per round, a table for each.
  while (n >= 8) {
    uint32_t lo = c ^ (uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24);
    c = kCrc[7][lo & 0xFF] ^ kCrc[6][(lo >> 8) & 0xFF] ^ kCrc[5][(lo >> 16) & 0xFF] ^ kCrc[4][lo >> 24] ^
        kCrc[3][p[4]] ^ kCrc[2][p[5]] ^ kCrc[1][p[6]] ^ kCrc[0][p[7]];
    p += 8;
    n -= 8;
  }
  while (n--) c = kCrc[0][(c ^ *p++) & 0xFF] ^ (c >> 8);
  return ~c;
}

bool file_crc32(const std::string& path, uint32_t* crc) {
  FileReader reader(path);
  uint32_t c = 0;
  std::string_view block;
  while (reader.next(kBlock, &block)) {
    if (block.empty()) {
      *crc = c;
      return true;
    }
    c = crc32(block, c);
  }
  return false;
}

// ---------------------------------------------------------------- lines

void LineBreakCounter::add(std::string_view block) {
  if (block.empty()) return;
  const char* p = block.data();
  const size_t n = block.size();
  breaks_ += count_line_breaks(p, n);
  bool carried_pair = after_cr_ && p[0] == '\n';
  after_cr_ = p[n - 1] == '\r';
  if (carried_pair) --breaks_;  // its CR was counted in the block before
  // A CR at the end of the block was counted; should the next block open with LF, that pair
  // is taken off again there.
}

namespace {

// A file read on a thread of its own, one block ahead of the thread that takes the blocks:
// the work done on a block costs no time beside the reading of the next.
class ReadAhead {
 public:
  explicit ReadAhead(const std::string& path) : file_(fs::open(path, fs::OpenMode::kRead)) {
    if (file_ == fs::kNoFile) return;
    for (Slot& slot : slots_) slot.data.resize(kBlock);
    thread_ = std::thread([this] { read_all(); });
  }
  ~ReadAhead() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      closing_ = true;
    }
    changed_.notify_all();
    if (thread_.joinable()) thread_.join();
    fs::close(file_);
  }
  ReadAhead(const ReadAhead&) = delete;
  ReadAhead& operator=(const ReadAhead&) = delete;

  bool is_open() const { return file_ != fs::kNoFile; }

  // The next block (empty at the end of the file); false when reading failed. The block
  // stays valid until the next call.
  bool next(std::string_view* block) {
    *block = {};
    if (ended_) return end_ok_;
    std::unique_lock<std::mutex> lock(mutex_);
    if (taken_ >= 0) {  // the block handed out last time may be filled again
      slots_[size_t(taken_)].full = false;
      changed_.notify_all();
    }
    Slot& slot = slots_[size_t(turn_)];
    changed_.wait(lock, [&] { return slot.full; });
    taken_ = turn_;
    turn_ ^= 1;
    if (!slot.ok || slot.size == 0) {  // the reading thread has stopped
      ended_ = true;
      end_ok_ = slot.ok;
      return end_ok_;
    }
    *block = std::string_view(slot.data.data(), slot.size);
    return true;
  }

 private:
  struct Slot {
    std::string data;
    size_t size = 0;
    bool ok = true;
    bool full = false;
  };

  void read_all() {
    for (int k = 0;; k ^= 1) {
      Slot& slot = slots_[size_t(k)];
      {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [&] { return closing_ || !slot.full; });
        if (closing_) return;
      }
      size_t done = 0;
      bool ok = fs::read(file_, slot.data.data(), slot.data.size(), &done);
      {
        std::lock_guard<std::mutex> lock(mutex_);
        slot.size = ok ? done : 0;
        slot.ok = ok;
        slot.full = true;
      }
      changed_.notify_all();
      if (!ok || done == 0) return;
    }
  }

  fs::File file_;
  std::array<Slot, 2> slots_;
  std::mutex mutex_;
  std::condition_variable changed_;
  bool closing_ = false;
  int turn_ = 0;    // the slot the next block comes in
  int taken_ = -1;  // the slot handed out last
  bool ended_ = false, end_ok_ = true;
  std::thread thread_;
};

}  // namespace

uint64_t count_file_lines(const std::string& path) {
  if (fs::file_size(path) <= 0) return 0;
  ReadAhead reader(path);
  if (!reader.is_open()) return 0;
  LineBreakCounter counter;
  std::string_view block;
  for (;;) {
    if (!reader.next(&block)) return 1;
    if (block.empty()) break;
    counter.add(block);
  }
  return counter.breaks() + 1;
}

// ---------------------------------------------------------------- comparing

int compare_files(const std::string& a, const std::string& b) {
  if (a == b) return 1;
  int64_t size = fs::file_size(a);
  if (size < 0 || size != fs::file_size(b)) return 0;
  FileReader ra(a), rb(b);
  for (;;) {
    std::string_view ba, bb;
    if (!ra.next(kBlock, &ba)) return 0;
    if (ba.empty()) return rb.next(1, &bb) && bb.empty() ? 1 : 0;
    // The same number of bytes from the second file (a read may return fewer).
    for (size_t got = 0; got < ba.size(); got += bb.size()) {
      if (!rb.next(ba.size() - got, &bb) || bb.empty()) return 0;
      if (std::memcmp(ba.data() + got, bb.data(), bb.size()) != 0) return 0;
    }
  }
}

// ---------------------------------------------------------------- searching

size_t find_bytes(std::string_view hay, std::string_view needle, size_t from) {
  const size_t n = needle.size();
  if (from > hay.size() || n > hay.size() - from) return std::string_view::npos;
  if (n == 0) return from;
  const char* h = hay.data();
  if (n == 1) {
    const void* at = std::memchr(h + from, needle[0], hay.size() - from);
    return at ? size_t(static_cast<const char*>(at) - h) : std::string_view::npos;
  }
  // Sixteen places at once: a place is a candidate when the needle's first and last bytes
  // both fit there; only candidates are compared whole.
  const size_t last_start = hay.size() - n;
  const Bytes16 first = Bytes16{} + static_cast<unsigned char>(needle[0]);
  const Bytes16 last = Bytes16{} + static_cast<unsigned char>(needle[n - 1]);
  size_t i = from;
  for (; i + 15 <= last_start; i += 16) {
    Bytes16 hits = (Bytes16)(load16(h + i) == first) & (Bytes16)(load16(h + i + n - 1) == last);
    if (!any_set(hits)) continue;
    for (int k = 0; k < 16; ++k)
      if (hits[k] && std::memcmp(h + i + size_t(k) + 1, needle.data() + 1, n - 2) == 0) return i + size_t(k);
  }
  for (; i <= last_start; ++i)
    if (h[i] == needle[0] && h[i + n - 1] == needle[n - 1] && std::memcmp(h + i + 1, needle.data() + 1, n - 2) == 0)
      return i;
  return std::string_view::npos;
}

Search find_in_file(const std::string& path, std::string_view needle, uint64_t occurrence, uint64_t* offset,
                    const std::function<bool(uint64_t)>& between_blocks) {
  if (needle.empty() || occurrence == 0) return Search::kNotFound;
  fs::File file = fs::open(path, fs::OpenMode::kRead);
  if (file == fs::kNoFile) return Search::kCannotRead;
  const size_t keep = needle.size() - 1;  // the places a block's end leaves untested
  std::string buffer(keep + kBlock, '\0');
  size_t held = 0;       // bytes at the front of the buffer carried over from the block before
  uint64_t base = 0;     // file offset of buffer[0]
  uint64_t read = 0, next_progress = kProgressEvery, found = 0;
  Search result = Search::kNotFound;
  for (;;) {
    size_t got = 0;
    if (!fs::read(file, buffer.data() + held, kBlock, &got)) {
      result = Search::kCannotRead;
      break;
    }
    if (got == 0) break;
    read += got;
    std::string_view window(buffer.data(), held + got);
    for (size_t at = find_bytes(window, needle); at != std::string_view::npos; at = find_bytes(window, needle, at + 1)) {
      if (++found < occurrence) continue;
      *offset = base + at;
      fs::close(file);
      return Search::kFound;
    }
    size_t carry = std::min(keep, window.size());
    std::memmove(buffer.data(), window.data() + window.size() - carry, carry);
    base += window.size() - carry;
    held = carry;
    if (read >= next_progress) {
      next_progress += kProgressEvery;
      if (!between_blocks(read)) {
        result = Search::kStopped;
        break;
      }
    }
  }
  fs::close(file);
  return result;
}

}  // namespace files
