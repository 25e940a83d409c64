// Decoder and encoder of the compressed block. OS-independent.
//
// The window is the last W bytes produced by literals and matches (run fills bypass it),
// zero-filled at the start; a match copies from it as it stood before the match. The decoder
// keeps no separate window while the last W output bytes are the window: it then reads
// matches straight from the output. Only the start of a block and the W window bytes after a
// run fill go through the slower path that keeps the window in a history buffer of its own.
#include "script/compress.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <vector>

namespace compress {

namespace {

constexpr unsigned kLengthBits = 4;
constexpr size_t kMaxMatch = 15 + 3;
// Room past the end of the output for the fixed-size copies of the fast path.
constexpr size_t kSlack = 32;

struct Geometry {
  uint32_t window;     // W
  unsigned offset_bits;  // N
  uint32_t min_match;  // M
  uint32_t fill_code;  // the offset that announces a run fill

  explicit Geometry(uint8_t factor)
      : window(factor ? uint32_t(factor) * 1024 : 1024),
        offset_bits(unsigned(std::popcount(window - 1))),
        min_match(window >= 4096 ? 3 : 2),
        fill_code(window - 1) {}
};

uint32_t load32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap32(v);
  return v;
}

void copy16(uint8_t* dst, const uint8_t* src) {
  uint8_t t[16];
  std::memcpy(t, src, 16);
  std::memcpy(dst, t, 16);
}

class Decoder {
 public:
  Decoder(std::string_view in, uint8_t factor, size_t declared, std::string* out)
      : g_(factor),
        in_(reinterpret_cast<const uint8_t*>(in.data())),
        in_bits_(uint64_t(in.size()) * 8),
        bitpos_(kHeaderSize * 8),
        out_(out),
        declared_(declared),
        history_(g_.window + 4096, 0),
        hpos_(g_.window) {
    size_t without_fills = std::min<uint64_t>(uint64_t(in.size()) * 9, declared);
    out_->assign(std::min(declared, without_fills + 4096) + kSlack, '\0');
  }

  void run() {
    for (;;) {
      if (since_fill_ >= g_.window) fast_loop();
      if (!step()) break;
    }
    out_->resize(produced_);
  }

 private:
  uint8_t* base() { return reinterpret_cast<uint8_t*>(out_->data()); }
  bool shared() const { return since_fill_ >= g_.window; }

  // The output must hold n more bytes plus the slack; it grows as data arrives, never past
  // the declared length.
  void reserve(size_t n) {
    size_t need = produced_ + n + kSlack;
    if (need <= out_->size()) return;
    size_t grown = std::max(need, std::min(out_->size() * 2, declared_ + kSlack));
    out_->resize(grown, '\0');
  }

  // Reads n (at most 32) bits at *pos; false when the input ends first.
  bool take(uint64_t* pos, unsigned n, uint32_t* value) const {
    if (*pos + n > in_bits_) return false;
    size_t byte = size_t(*pos >> 3);
    unsigned shift = unsigned(*pos & 7);
    uint64_t acc = 0;
    for (unsigned i = 0; i * 8 < n + shift; ++i) acc |= uint64_t(in_[byte + i]) << (8 * i);
    *value = uint32_t((acc >> shift) & ((uint64_t(1) << n) - 1));
    *pos += n;
    return true;
  }

  // Decodes one code with every check; false when decoding ends. A code that the input holds
  // only in part is not decoded.
  bool step() {
    if ((bitpos_ >> 3) * 8 >= in_bits_ || produced_ >= declared_) return false;
    uint64_t pos = bitpos_;
    uint32_t flag = 0, value = 0;
    if (!take(&pos, 1, &flag)) return false;
    if (!flag) {
      if (!take(&pos, 8, &value)) return false;
      bitpos_ = pos;
      uint8_t byte = uint8_t(value);
      put_window_bytes(&byte, 1);
      return true;
    }
    if (!take(&pos, g_.offset_bits, &value)) return false;
    if (value == g_.fill_code) {
      uint32_t fill = 0;
      if (!take(&pos, 32, &fill)) return false;
      bitpos_ = pos;
      run_fill(fill & 0xFFFFFF, uint8_t(fill >> 24));
      return true;
    }
    uint32_t k = 0;
    if (!take(&pos, kLengthBits, &k)) return false;
    bitpos_ = pos;
    match(value, k + g_.min_match);
    return true;
  }

  void match(uint32_t f, uint32_t len) {
    uint8_t bytes[kMaxMatch + 16] = {};
    const uint8_t* window = shared() ? base() + produced_ - g_.window : history_.data() + hpos_ - g_.window;
    for (uint32_t i = 0; i < len && f + i < g_.window; ++i) bytes[i] = window[f + i];
    put_window_bytes(bytes, len);
  }

  void put_window_bytes(const uint8_t* bytes, size_t len) {
    len = std::min(len, declared_ - produced_);
    reserve(len);
    std::memcpy(base() + produced_, bytes, len);
    produced_ += len;
    if (!shared()) keep_in_history(bytes, len);
    since_fill_ += len;
  }

  void keep_in_history(const uint8_t* bytes, size_t len) {
    if (hpos_ + len > history_.size()) {
      std::memmove(history_.data(), history_.data() + hpos_ - g_.window, g_.window);
      hpos_ = g_.window;
    }
    std::memcpy(history_.data() + hpos_, bytes, len);
    hpos_ += len;
  }

  void run_fill(uint32_t count, uint8_t byte) {
    if (shared()) {
      // From here on the window and the output part: keep the window apart.
      std::memcpy(history_.data(), base() + produced_ - g_.window, g_.window);
      hpos_ = g_.window;
    }
    since_fill_ = 0;
    size_t n = std::min<size_t>(count, declared_ - produced_);
    reserve(n);
    std::memset(base() + produced_, byte, n);
    produced_ += n;
  }

  // Decodes while the window is the tail of the output, every field lies whole in the input
  // and a longest match still fits below the declared length. Leaves run fills, matches that
  // reach past the window's end, and the last codes to step().
  void fast_loop() {
    uint8_t* const start = base();
    uint8_t* o = start + produced_;
    size_t room_end = std::min(declared_, out_->size() - kSlack);
    // Bit positions in a size_t: inputs of 512 MB and more take the slow path on 32-bit builds.
    if (room_end < kMaxMatch || in_bits_ < 64 || in_bits_ > SIZE_MAX - 64) return;
    uint8_t* const o_end = start + room_end - kMaxMatch;
    // Each code is read from the four bytes at its first bit: 25 bits or more, enough for
    // any literal or match.
    const size_t last_load = size_t(in_bits_ / 8) - 4;

    const unsigned n = g_.offset_bits;
    const uint32_t mask = (uint32_t(1) << n) - 1;
    const uint32_t window = g_.window, min_match = g_.min_match;
    size_t pos = size_t(bitpos_);
    while (o <= o_end && (pos >> 3) <= last_load) {
      uint32_t w = load32(in_ + (pos >> 3)) >> (pos & 7);
      if (!(w & 1)) {
        *o++ = uint8_t(w >> 1);
        pos += 9;
        continue;
      }
      uint32_t f = (w >> 1) & mask;
      uint32_t d = window - f;
      uint32_t len = ((w >> (n + 1)) & 15) + min_match;
      if (d < len) break;  // a run fill (f = W - 1), or a match reaching past the window
      pos += n + 1 + kLengthBits;
      const uint8_t* src = o - d;
      // The source ends before the destination starts (d >= len), so two fixed copies are
      // exact for the first len bytes; what they write past them is overwritten later.
      copy16(o, src);
      copy16(o + 16, src + 16);
      o += len;
    }
    size_t made = size_t(o - start) - produced_;
    produced_ += made;
    since_fill_ += made;
    bitpos_ = pos;
  }

  Geometry g_;
  const uint8_t* in_;
  uint64_t in_bits_;
  uint64_t bitpos_;
  std::string* out_;
  size_t declared_;
  size_t produced_ = 0;
  std::vector<uint8_t> history_;  // the window while it is not the output's tail
  size_t hpos_;                   // end of the window in history_
  size_t since_fill_ = 0;         // window bytes since the last run fill or the start
};


// Greedy encoder over a hash chain of the window's 3-byte prefixes. It models the window as
// the decoder keeps it (zeros at the start, run fills left out), so matches may also use the
// initial zeros. Long runs of one byte become run fills.
class Encoder {
 public:
  explicit Encoder(std::string_view data)
      : in_(reinterpret_cast<const uint8_t*>(data.data())), size_(data.size()) {
    stream_.assign(kWindow, 0);
    stream_.reserve(kWindow + size_);
    head_.assign(size_t(1) << kHashBits, -1);
    prev_.assign(kWindow, -1);
    index_to(stream_.size());
  }

  std::string run() {
    uint32_t n = uint32_t(size_);
    for (int i = 0; i < 4; ++i) out_.push_back(char(n >> (8 * i)));
    out_.push_back(char(kWindowFactor));
    size_t ip = 0;
    while (ip < size_) ip += code_at(ip);
    if (used_) out_.push_back(char(acc_));
    return std::move(out_);
  }

 private:
  static constexpr uint32_t kWindow = 4096;
  static constexpr unsigned kOffsetBits = 12;
  static constexpr uint32_t kMinMatch = 3;
  static constexpr uint32_t kFillCode = kWindow - 1;
  static constexpr unsigned kHashBits = 13;
  static constexpr int kChainDepth = 48;
  // Below this a run costs less as matches than as one 45-bit run fill.
  static constexpr size_t kMinRunFill = 48;
  static constexpr size_t kMaxRunFill = 0xFFFFFF;

  static uint32_t hash(const uint8_t* p) {
    uint32_t v = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16;
    return (v * 2654435761u) >> (32 - kHashBits);
  }

  void put(uint32_t value, unsigned bits) {
    acc_ |= uint64_t(value) << used_;
    used_ += bits;
    while (used_ >= 8) {
      out_.push_back(char(acc_ & 0xFF));
      acc_ >>= 8;
      used_ -= 8;
    }
  }

  // Adds the window positions whose three bytes are now known to the hash chains.
  void index_to(size_t end) {
    for (; indexed_ + 3 <= end; ++indexed_) {
      uint32_t h = hash(stream_.data() + indexed_);
      prev_[indexed_ % kWindow] = head_[h];
      head_[h] = int64_t(indexed_);
    }
  }

  size_t run_length(size_t ip) {
    if (ip >= run_end_) {
      run_end_ = ip + 1;
      while (run_end_ < size_ && in_[run_end_] == in_[ip] && run_end_ - ip < kMaxRunFill) ++run_end_;
    }
    return run_end_ - ip;
  }

  // Longest match for the input at ip that lies whole inside the window; 0 when none.
  uint32_t find_match(size_t ip, uint32_t* offset) {
    if (ip + kMinMatch > size_) return 0;
    size_t end = stream_.size();
    size_t oldest = end - kWindow;
    uint32_t limit = uint32_t(std::min<size_t>(kMaxMatch, size_ - ip));
    uint32_t best = 0;
    int64_t cand = head_[hash(in_ + ip)];
    for (int depth = 0; depth < kChainDepth && cand >= 0 && size_t(cand) >= oldest; ++depth) {
      size_t c = size_t(cand);
      uint32_t most = uint32_t(std::min<size_t>(limit, end - c));
      uint32_t len = 0;
      while (len < most && stream_[c + len] == in_[ip + len]) ++len;
      if (len > best && c - oldest != kFillCode) {
        best = len;
        *offset = uint32_t(c - oldest);
        if (best == limit) break;
      }
      int64_t next = prev_[c % kWindow];
      if (next >= cand) break;  // the slot was reused by a newer position
      cand = next;
    }
    return best >= kMinMatch ? best : 0;
  }

  size_t code_at(size_t ip) {
    size_t run = run_length(ip);
    if (run >= kMinRunFill) {
      put(1, 1);
      put(kFillCode, kOffsetBits);
      put(uint32_t(run) | uint32_t(in_[ip]) << 24, 32);
      return run;
    }
    uint32_t offset = 0;
    uint32_t len = find_match(ip, &offset);
    if (len) {
      put(1, 1);
      put(offset, kOffsetBits);
      put(len - kMinMatch, 4);
    } else {
      len = 1;
      put(uint32_t(in_[ip]) << 1, 9);
    }
    stream_.insert(stream_.end(), in_ + ip, in_ + ip + len);
    index_to(stream_.size());
    return len;
  }

  const uint8_t* in_;
  size_t size_;
  std::vector<uint8_t> stream_;  // every window byte so far, after the initial zeros
  std::vector<int64_t> head_;
  std::vector<int64_t> prev_;
  size_t indexed_ = 0;
  size_t run_end_ = 0;
  std::string out_;
  uint64_t acc_ = 0;
  unsigned used_ = 0;
};

}  // namespace

int64_t declared_length(std::string_view block) {
  if (block.size() < kHeaderSize) return -1;
  return load32(reinterpret_cast<const uint8_t*>(block.data()));
}

bool decompress(std::string_view block, std::string* out, uint64_t max_length) {
  out->clear();
  int64_t declared = declared_length(block);
  if (declared < 0 || uint64_t(declared) > max_length) return false;
  Decoder(block, uint8_t(block[4]), size_t(declared), out).run();
  return true;
}

std::string compress(std::string_view data) {
  uint64_t size = data.size();
  if (size >> 32) return {};  // the length field has 32 bits
  return Encoder(data).run();
}

}  // namespace compress
