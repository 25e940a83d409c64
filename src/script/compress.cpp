#include "script/compress.h"

namespace compress {

bool decompress(std::string_view block, std::string* out, uint64_t) {
  out->clear();
  return block.size() >= 5;
}

std::string compress(std::string_view data) {
  // Placeholder: literals only.
  std::string out;
  uint32_t n = uint32_t(data.size());
  for (int i = 0; i < 4; ++i) out.push_back(char((n >> (8 * i)) & 0xFF));
  out.push_back(4);
  uint64_t acc = 0;
  int bits = 0;
  for (unsigned char c : data) {
    acc |= uint64_t(c) << (bits + 1);
    bits += 9;
    while (bits >= 8) {
      out.push_back(char(acc & 0xFF));
      acc >>= 8;
      bits -= 8;
    }
  }
  if (bits > 0) out.push_back(char(acc & 0xFF));
  return out;
}

}  // namespace compress
