// The program's compressed block: a 4-byte little-endian length, a window factor byte, then a
// bit stream of literals, window matches and run fills.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace compress {

// Decodes a block. The result holds the decompressed bytes (its size is the produced length,
// which is below the declared length when the stream runs out). Returns false when the block
// is too short to hold a header or declares more than max_length bytes.
bool decompress(std::string_view block, std::string* out, uint64_t max_length = 1ull << 31);

// Encodes bytes as a block with window factor 4 (4096-byte window).
std::string compress(std::string_view data);

}  // namespace compress
