// A deliberately plain decoder of the compressed block, written straight from the format's
// rules (a window that really shifts, one bit at a time), so the fast decoder can be checked
// against it by tests and by the fuzzer.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace reference {

inline std::string decode(std::string_view block, uint64_t max_length) {
  if (block.size() < 5) return "<no header>";
  const auto* in = reinterpret_cast<const uint8_t*>(block.data());
  uint64_t declared = uint64_t(in[0]) | uint64_t(in[1]) << 8 | uint64_t(in[2]) << 16 | uint64_t(in[3]) << 24;
  if (declared > max_length) return "<too long>";
  uint32_t w = in[4] ? uint32_t(in[4]) * 1024 : 1024;
  unsigned n = 0;
  for (uint32_t v = w - 1; v; v >>= 1) n += v & 1;
  uint32_t m = w >= 4096 ? 3 : 2;

  uint64_t total = uint64_t(block.size()) * 8;
  uint64_t bit = 40;
  // Reads a field; false when a bit of it lies past the input.
  auto field = [&](uint64_t* pos, unsigned bits, uint32_t* v) {
    if (*pos + bits > total) return false;
    *v = 0;
    for (unsigned i = 0; i < bits; ++i, ++*pos)
      *v |= uint32_t((in[*pos / 8] >> (*pos % 8)) & 1) << i;
    return true;
  };

  std::vector<uint8_t> window(w + 4096, 0);
  std::string out;
  auto shift_in = [&](const uint8_t* bytes, uint32_t len) {
    std::memmove(window.data(), window.data() + len, w - len);
    std::memcpy(window.data() + w - len, bytes, len);
  };
  while (bit / 8 < block.size() && out.size() < declared) {
    uint64_t pos = bit;
    uint32_t flag, v;
    if (!field(&pos, 1, &flag)) break;
    if (flag == 0) {
      if (!field(&pos, 8, &v)) break;
      uint8_t b = uint8_t(v);
      out.push_back(char(b));
      shift_in(&b, 1);
    } else {
      uint32_t f;
      if (!field(&pos, n, &f)) break;
      if (f == w - 1) {
        if (!field(&pos, 32, &v)) break;
        uint64_t count = std::min<uint64_t>(v & 0xFFFFFF, declared - out.size());
        out.append(size_t(count), char(v >> 24));
      } else {
        uint32_t k;
        if (!field(&pos, 4, &k)) break;
        uint32_t len = k + m;
        std::vector<uint8_t> bytes(window.begin() + f, window.begin() + f + len);
        uint64_t keep = std::min<uint64_t>(len, declared - out.size());
        out.append(reinterpret_cast<const char*>(bytes.data()), size_t(keep));
        shift_in(bytes.data(), len);
      }
    }
    bit = pos;
  }
  return out;
}

}  // namespace reference
