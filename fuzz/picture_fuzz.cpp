// Reads arbitrary bytes as a bitmap file and as a colour pattern. A bitmap that reads must
// come back the same through the bitmap writer; a small picture is then searched for in a
// screen made of the same bytes, by the fast search and by the plain one, which must agree.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "../tests/unit/search_oracle.h"
#include "lib/picture/bmp.h"
#include "lib/picture/pattern.h"
#include "lib/search/find.h"

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

picture::Pixels screen_from(std::string_view bytes) {
  picture::Pixels s;
  s.resize(37, 23);
  for (size_t i = 0; i < s.data.size() && !bytes.empty(); ++i)
    s.data[i] = (uint32_t(uint8_t(bytes[i % bytes.size()])) * 0x010101u) & 0xE0E0E0;
  return s;
}

void search_both(const picture::Picture& pic, std::string_view bytes) {
  if (pic.pixels.width > 12 || pic.pixels.height > 12) return;
  picture::Pixels screen = screen_from(bytes);
  uint8_t knob = bytes.empty() ? 0 : uint8_t(bytes.back());
  search::ImageOptions o;
  o.tolerance = (knob & 3) * 20;
  o.percentage = 100 - (knob >> 2 & 7) * 7;
  o.mask = knob & 0x20 ? pic.pixels.data[0] : picture::kNoMask;
  search::ImageHit fast = search::find_image_in(screen, pic, nullptr, o);
  search::ImageHit plain = oracle::find_image(screen, pic, nullptr, o);
  check(fast.found == plain.found && fast.x == plain.x && fast.y == plain.y && fast.closest == plain.closest);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view in(reinterpret_cast<const char*>(data), size);

  picture::Picture pic;
  std::string error;
  if (picture::decode_bmp(in, &pic, &error)) {
    const picture::Pixels& p = pic.pixels;
    check(p.width > 0 && p.height > 0 && p.data.size() == size_t(p.width) * size_t(p.height));
    for (picture::Colour c : p.data) check(c <= 0xFFFFFF);
    picture::Picture back;
    check(picture::decode_bmp(picture::bmp_file(p.width, p.height, 32, picture::pixels_to_dib(p, 32)), &back));
    check(back.pixels.data == p.data);
    search_both(pic, in);
  } else {
    check(!error.empty());
  }

  if (picture::is_colour_pattern(in)) {
    picture::Picture pattern = picture::parse_colour_pattern(in);
    const picture::Pixels& p = pattern.pixels;
    check(p.width == p.height && p.width <= 64 && p.data.size() == size_t(p.width) * size_t(p.height));
    if (!p.empty()) search_both(pattern, in);
  }
  return 0;
}
