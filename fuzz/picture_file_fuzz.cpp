// Reads arbitrary bytes as a picture file through the path the steps take (the file read from
// disk, then decoded by its name), and writes every picture that reads back as the screen
// captures write theirs, at 16, 24 and 32 bits a pixel: each file written must read back as
// the same picture (16 bits keep the top five bits of each channel).
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "lib/picture/bmp.h"
#include "lib/picture/load.h"
#include "platform/fs.h"

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

const std::string& scratch_file() {
  static const std::string path = platform::fs::temp_folder() + "picture_file_fuzz_" + std::to_string(::getpid()) + ".bmp";
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view in(reinterpret_cast<const char*>(data), size);
  check(platform::fs::write_file(scratch_file(), in));

  picture::Picture from_file, from_bytes;
  std::string error;
  bool loaded = picture::load_picture(scratch_file(), &from_file, &error);
  check(loaded == picture::decode_bmp(in, &from_bytes));
  check(loaded || !error.empty());
  if (!loaded) return 0;
  check(from_file.pixels.data == from_bytes.pixels.data && from_file.bits == from_bytes.bits);

  const picture::Pixels& p = from_file.pixels;
  for (int bits : {16, 24, 32}) {
    std::string file = picture::bmp_file(p.width, p.height, bits, picture::pixels_to_dib(p, bits));
    picture::Picture back;
    check(picture::decode_bmp(file, &back));
    check(back.pixels.width == p.width && back.pixels.height == p.height);
    uint32_t keep = bits == 16 ? 0xF8F8F8 : 0xFFFFFF;
    for (size_t i = 0; i < p.data.size(); ++i) check(back.pixels.data[i] == (p.data[i] & keep));
  }
  return 0;
}
