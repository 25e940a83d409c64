// Decodes arbitrary bytes as a block and checks the result against the plain decoder; then
// encodes the same bytes and checks that they come back.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "support/reference_decoder.h"
#include "script/compress.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  constexpr uint64_t kMax = 1u << 20;
  std::string_view in(reinterpret_cast<const char*>(data), size);
  std::string out;
  bool ok = compress::decompress(in, &out, kMax);
  int64_t declared = compress::declared_length(in);
  bool should = declared >= 0 && uint64_t(declared) <= kMax;
  if (ok != should) std::abort();
  if (ok && out != reference::decode(in, kMax)) std::abort();

  std::string block = compress::compress(in);
  std::string back;
  if (!compress::decompress(block, &back, UINT32_MAX) || back != in) std::abort();
  return 0;
}
