// Pictures in memory: colours, rectangles of colours, and the pictures that the screen search
// looks for (bitmap files, other picture files, inline colour patterns). OS-independent; the
// few things only the system can do (reading a JPG or GIF, grabbing the screen) come through
// platform/screen.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace picture {

// Red in the low byte, green in the second, blue in the third; the high byte is 0.
using Colour = uint32_t;

constexpr int red(Colour c) { return int(c & 0xFF); }
constexpr int green(Colour c) { return int((c >> 8) & 0xFF); }
constexpr int blue(Colour c) { return int((c >> 16) & 0xFF); }
constexpr Colour rgb(int r, int g, int b) {
  return Colour(r & 0xFF) | Colour(g & 0xFF) << 8 | Colour(b & 0xFF) << 16;
}

// The mask value that stands for "no mask colour": no colour equals it.
inline constexpr uint32_t kNoMask = 256;

// A rectangle of colours, rows top-down, one colour per pixel, row stride = width.
struct Pixels {
  int width = 0;
  int height = 0;
  std::vector<Colour> data;

  bool empty() const { return width <= 0 || height <= 0; }
  Colour at(int x, int y) const { return data[size_t(y) * size_t(width) + size_t(x)]; }
  void resize(int w, int h) {
    width = w;
    height = h;
    data.assign(size_t(w) * size_t(h), 0);
  }
};

// A picture to look for, at its own size.
struct Picture {
  Pixels pixels;
  // Bits per pixel of the file it came from (1, 4, 8, 16, 24, 32); 24 for colour patterns.
  int bits = 0;
  // An inline colour pattern: always matched with a tolerance of at least kPatternTolerance.
  bool pattern = false;
};

inline constexpr int kPatternTolerance = 15;

}  // namespace picture
