// The program's compressed block: a 4-byte little-endian length, a window factor byte, then a
// bit stream of literals, window matches and run fills.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace compress {

inline constexpr size_t kHeaderSize = 5;
// The window factor of every block this program writes (a 4096-byte window).
inline constexpr uint8_t kWindowFactor = 4;
// What a block may declare unless the caller allows more: enough for any script, small
// enough that a hostile header cannot exhaust a 32-bit process.
inline constexpr uint64_t kDefaultMaxLength = 256ull << 20;

// Decodes a block. The result holds the decompressed bytes (its size is the produced length,
// which is below the declared length when the stream runs out). Returns false when the block
// is too short to hold a header or declares more than max_length bytes. The output grows as
// data is produced, never to more than the declared length.
bool decompress(std::string_view block, std::string* out, uint64_t max_length = kDefaultMaxLength);

// The length a block declares, or -1 when it has no whole header. A result shorter than this
// means the block was truncated.
int64_t declared_length(std::string_view block);

// Encodes bytes (less than 4 GB) as a block with window factor 4.
std::string compress(std::string_view data);

}  // namespace compress
