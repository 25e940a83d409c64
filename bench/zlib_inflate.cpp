// zlib's side of the compression bench, apart because zlib's global compress() and the
// program's compress namespace cannot share a translation unit.
#include "zlib_inflate.h"

#include <zlib.h>

namespace zlib_side {

std::string pack(const std::string& text) {
  uLongf size = compressBound(uLong(text.size()));
  std::string packed(size, '\0');
  if (compress2(reinterpret_cast<Bytef*>(packed.data()), &size, reinterpret_cast<const Bytef*>(text.data()),
                uLong(text.size()), Z_DEFAULT_COMPRESSION) != Z_OK)
    return {};
  packed.resize(size);
  return packed;
}

bool unpack(const std::string& packed, std::string* out) {
  uLongf size = uLongf(out->size());
  return uncompress(reinterpret_cast<Bytef*>(out->data()), &size, reinterpret_cast<const Bytef*>(packed.data()),
                    uLong(packed.size())) == Z_OK &&
         size == out->size();
}

}  // namespace zlib_side
