// Little-endian fields of the record format, written and read.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace sheet::bytes {

// Only the low 8 bits of v are kept.
inline void put8(std::string& out, unsigned v) { out.push_back(char(v & 0xFF)); }
// The least significant byte comes first; for example 0x1234 becomes 0x34, 0x12.
inline void put16(std::string& out, unsigned v) {
  char b[2] = {char(v & 0xFF), char((v >> 8) & 0xFF)};
  out.append(b, 2);
}
inline void put32(std::string& out, uint32_t v) {
  char b[4] = {char(v & 0xFF), char((v >> 8) & 0xFF), char((v >> 16) & 0xFF), char((v >> 24) & 0xFF)};
  out.append(b, 4);
}
// The double's raw 64 bits are copied out and written as the low 32-bit word, then the high one.
inline void put_double(std::string& out, double v) {
  uint64_t u;
  std::memcpy(&u, &v, 8);
  put32(out, uint32_t(u));
  put32(out, uint32_t(u >> 32));
}

// Readers take a position the caller has checked against the size.
inline unsigned get8(std::string_view s, size_t at) { return uint8_t(s[at]); }
// The byte at at is the low byte and the byte at at + 1 is the high one.
inline unsigned get16(std::string_view s, size_t at) { return get8(s, at) | get8(s, at + 1) << 8; }
inline uint32_t get32(std::string_view s, size_t at) { return get16(s, at) | uint32_t(get16(s, at + 2)) << 16; }
// This reverses put_double: two 32-bit words, low first, rebuilt into the double's bits.
inline double get_double(std::string_view s, size_t at) {
  uint64_t u = get32(s, at) | uint64_t(get32(s, at + 4)) << 32;
  double v;
  std::memcpy(&v, &u, 8);
  return v;
}

}  // namespace sheet::bytes
