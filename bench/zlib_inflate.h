#pragma once

#include <string>

namespace zlib_side {

// The text compressed with zlib's default level; empty on failure.
std::string pack(const std::string& text);
// Inflates into *out, which already has the original's size.
bool unpack(const std::string& packed, std::string* out);

}  // namespace zlib_side
