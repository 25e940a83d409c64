/*
 * Turns bitmap files and screen rows into colour pixels, turns pixels back into rows, and wraps
 * rows in a bitmap file. decode_bmp first calls read_layout, which checks the headers and records
 * the depth, masks, colour table and row positions in a Layout. read_layout also confirms that
 * every row lies inside the file, so decode_row can read without bounds checks. dib_to_pixels and
 * pixels_to_dib handle only 16-, 24- and 32-bit rows, which have no colour table. Every multi-byte
 * value is little-endian.
 */
#include "lib/picture/bmp.h"

#include <cstdint>

namespace picture {

namespace {

// Pictures larger than this are refused: no screen is that large, and the pixel array of a
// damaged header could otherwise ask for gigabytes.
constexpr int kMaxSide = 32768;
// 2^26 is 67,108,864 pixels, so 32768 x 2048 passes while 32768 x 2049 is refused even though both
// sides are within kMaxSide.
constexpr int64_t kMaxPixels = int64_t(1) << 26;

// Compression codes read at offset 30 of the information header; read_layout accepts no others.
constexpr uint32_t kRgb = 0;
constexpr uint32_t kBitFields = 3;

// These readers do no bounds checks, so callers must know that at plus the width lies inside s.
// For example, bytes 0x34 0x12 read by u16 give 0x1234.
uint32_t byte_at(std::string_view s, size_t at) { return uint8_t(s[at]); }
uint32_t u16(std::string_view s, size_t at) { return byte_at(s, at) | byte_at(s, at + 1) << 8; }
uint32_t u32(std::string_view s, size_t at) { return u16(s, at) | u16(s, at + 2) << 16; }

// Always returns false, so a caller can write "return fail(...)"; the reason is stored only when
// error is given.
bool fail(std::string* error, const char* why) {
  if (error) *error = why;
  return false;
}

// One channel of a packed pixel: where its mask sits and how many bits it has.
struct Field {
  int shift = 0;
  int length = 0;
};

// shift is the index of the lowest set bit and length is the run of set bits above it. For
// example, 0x03E0 gives shift 5 and length 5. A zero mask gives length 0, which makes channel
// return 0.
Field field_of(uint32_t mask) {
  Field f;
  if (!mask) return f;
  while (!(mask >> f.shift & 1)) ++f.shift;
  for (uint32_t m = mask >> f.shift; m & 1; m >>= 1) ++f.length;
  return f;
}

// The channel as 8 bits: narrower fields are shifted up (5 bits become value x 8), wider ones
// keep their top 8 bits.
int channel(uint32_t pixel, const Field& f) {
  if (!f.length) return 0;
  uint32_t v = pixel >> f.shift;
  // A 32-bit field skips the mask, because shifting by 32 is undefined.
  if (f.length < 32) v &= (uint32_t(1) << f.length) - 1;
  // For example, a 5-bit 31 becomes 248 and a 10-bit 1023 becomes 255.
  if (f.length >= 8) return int(v >> (f.length - 8));
  return int(v << (8 - f.length));
}

struct Layout {
  bool core = false;  // the 12-byte header of the oldest bitmaps
  size_t header = 0;  // its size
  int width = 0;
  int height = 0;  // rows, always positive
  bool top_down = false;
  int bits = 0;
  uint32_t compression = kRgb;
  size_t colours = 0;     // colour table entries (1-, 4- and 8-bit files)
  size_t table_at = 0;    // where the colour table starts
  size_t rows_at = 0;     // where the pixel rows start
  Field r, g, b;          // 16- and 32-bit pixels
};

// Masks are read only for the bit-field compression; other files get fixed 5-5-5 masks for 16 bits
// and the low three bytes for 32 bits, so a 32-bit pixel's top byte is ignored.
bool read_masks(std::string_view file, Layout* l, std::string* error) {
  uint32_t masks[3] = {0, 0, 0};
  if (l->compression == kBitFields) {
    // Bit-field masks follow a 40-byte header; larger headers hold them at the same place.
    size_t at = 14 + 40;
    if (at + 12 > file.size()) return fail(error, "the bitmap file is cut short");
    for (int i = 0; i < 3; ++i) masks[i] = u32(file, at + 4 * size_t(i));
  } else if (l->bits == 16) {
    masks[0] = 0x7C00, masks[1] = 0x03E0, masks[2] = 0x001F;
  } else {
    masks[0] = 0xFF0000, masks[1] = 0xFF00, masks[2] = 0xFF;
  }
  l->r = field_of(masks[0]);
  l->g = field_of(masks[1]);
  l->b = field_of(masks[2]);
  return true;
}

bool read_layout(std::string_view file, Layout* l, std::string* error) {
  // Eighteen bytes are the least needed to read the header size at offset 14.
  if (file.size() < 18 || file[0] != 'B' || file[1] != 'M') return fail(error, "not a bitmap file");
  // An offset of 0 means the rows start right after the colour table.
  size_t offset = u32(file, 10);
  l->header = u32(file, 14);
  l->core = l->header == 12;
  if (!l->core && l->header < 40) return fail(error, "the bitmap file is damaged");
  // Once this check passes, every header field read below lies inside the file: a 12-byte header
  // ends at 26 and a 40-byte one at 54.
  if (14 + l->header > file.size()) return fail(error, "the bitmap file is cut short");
  uint32_t used = 0;
  int64_t height = 0;
  if (l->core) {
    l->width = int(u16(file, 18));
    height = u16(file, 20);
    l->bits = int(u16(file, 24));
  } else {
    l->width = int32_t(u32(file, 18));
    // A signed height: a negative value marks top-down rows.
    height = int32_t(u32(file, 22));
    l->bits = int(u16(file, 28));
    l->compression = u32(file, 30);
    used = u32(file, 46);
  }
  l->top_down = height < 0;
  if (height < 0) height = -height;
  if (l->width <= 0 || height <= 0) return fail(error, "the bitmap has no pixels");
  if (l->width > kMaxSide || height > kMaxSide || int64_t(l->width) * height > kMaxPixels)
    return fail(error, "the bitmap is too large");
  l->height = int(height);
  int b = l->bits;
  if (b != 1 && b != 4 && b != 8 && b != 16 && b != 24 && b != 32)
    return fail(error, "the bitmap's depth is not supported");
  bool packed = b == 16 || b == 32;
  if (l->compression != kRgb && !(l->compression == kBitFields && packed))
    return fail(error, "compressed bitmaps are not supported");
  if (packed && !read_masks(file, l, error)) return false;

  // With a 40-byte header, the 12 mask bytes sit between the header and the colour table; larger
  // headers contain them.
  l->table_at = 14 + l->header + (l->compression == kBitFields && l->header == 40 ? 12 : 0);
  if (b <= 8) {
    size_t most = size_t(1) << b;
    // A used count of 0, or one of at least 2^bits, means a full table; an 8-bit file with used 16
    // has 16 entries.
    l->colours = used && used < most ? used : most;
    // Entries are blue, green, red, plus a fourth byte in the newer headers.
    size_t entry = l->core ? 3 : 4;
    if (l->table_at + l->colours * entry > file.size()) return fail(error, "the bitmap file is cut short");
  }
  l->rows_at = offset ? offset : l->table_at + l->colours * (l->core ? 3 : 4);
  uint64_t need = uint64_t(dib_stride(l->width, b)) * uint64_t(l->height);
  // need is checked as a subtraction after rows_at is known to be in range, so the sum cannot
  // overflow.
  if (l->rows_at > file.size() || need > file.size() - l->rows_at)
    return fail(error, "the bitmap file is cut short");
  return true;
}

Colour table_colour(std::string_view file, const Layout& l, uint32_t index) {
  // An index beyond the table gives colour 0 instead of reading past it.
  if (index >= l.colours) return 0;
  size_t at = l.table_at + index * (l.core ? 3 : 4);
  return rgb(int(byte_at(file, at + 2)), int(byte_at(file, at + 1)), int(byte_at(file, at)));
}

Colour packed_colour(uint32_t v, const Layout& l) {
  return rgb(channel(v, l.r), channel(v, l.g), channel(v, l.b));
}

void decode_row(std::string_view file, const Layout& l, size_t at, Colour* out) {
  for (int x = 0; x < l.width; ++x) {
    size_t i = size_t(x);
    switch (l.bits) {
      // Pixels are packed most significant bits first, so pixel 0 is bit 7 of a 1-bit row and the
      // high nibble of a 4-bit row.
      case 1: out[x] = table_colour(file, l, byte_at(file, at + i / 8) >> (7 - i % 8) & 1); break;
      case 4: out[x] = table_colour(file, l, byte_at(file, at + i / 2) >> (i % 2 ? 0 : 4) & 15); break;
      case 8: out[x] = table_colour(file, l, byte_at(file, at + i)); break;
      case 16: out[x] = packed_colour(u16(file, at + 2 * i), l); break;
      case 24:
        out[x] = rgb(int(byte_at(file, at + 3 * i + 2)), int(byte_at(file, at + 3 * i + 1)),
                     int(byte_at(file, at + 3 * i)));
        break;
      default: out[x] = packed_colour(u32(file, at + 4 * i), l); break;
    }
  }
}

void put16(std::string& s, size_t at, uint32_t v) {
  s[at] = char(v & 0xFF);
  s[at + 1] = char(v >> 8 & 0xFF);
}
void put32(std::string& s, size_t at, uint32_t v) {
  put16(s, at, v & 0xFFFF);
  put16(s, at + 2, v >> 16);
}

}  // namespace

// Bits are rounded up to whole 32-bit words. For example, width 3 at 24 bits is 72 bits, which is
// 3 words and so 12 bytes.
size_t dib_stride(int width, int bits) {
  return size_t((uint64_t(width) * uint64_t(bits) + 31) / 32 * 4);
}

bool decode_bmp(std::string_view file, Picture* out, std::string* error) {
  Layout l;
  if (!read_layout(file, &l, error)) return false;
  out->bits = l.bits;
  out->pattern = false;
  out->pixels.resize(l.width, l.height);
  size_t stride = dib_stride(l.width, l.bits);
  for (int r = 0; r < l.height; ++r) {
    // Bottom-up files store the picture's last row first.
    int y = l.top_down ? r : l.height - 1 - r;
    decode_row(file, l, l.rows_at + size_t(r) * stride, &out->pixels.data[size_t(y) * size_t(l.width)]);
  }
  return true;
}

bool dib_to_pixels(std::string_view rows, int width, int height, int bits, Pixels* out) {
  bool top_down = height < 0;
  int64_t h = height < 0 ? -int64_t(height) : height;
  if (width <= 0 || h <= 0 || width > kMaxSide || h > kMaxSide) return false;
  if (bits != 16 && bits != 24 && bits != 32) return false;
  size_t stride = dib_stride(width, bits);
  // Division avoids overflowing stride x h; stride is never 0 because width is positive and bits
  // at least 16.
  if (rows.size() / stride < uint64_t(h)) return false;
  out->resize(width, int(h));
  for (int r = 0; r < int(h); ++r) {
    int y = top_down ? r : int(h) - 1 - r;
    size_t at = size_t(r) * stride;
    Colour* dst = &out->data[size_t(y) * size_t(width)];
    for (int x = 0; x < width; ++x) {
      size_t i = size_t(x);
      if (bits == 16) {
        uint32_t v = u16(rows, at + 2 * i);
        // A fixed 5-5-5 layout, with each channel shifted up by 3.
        dst[x] = rgb(int(v >> 10 & 31) << 3, int(v >> 5 & 31) << 3, int(v & 31) << 3);
      } else {
        size_t p = at + i * size_t(bits / 8);
        dst[x] = rgb(int(byte_at(rows, p + 2)), int(byte_at(rows, p + 1)), int(byte_at(rows, p)));
      }
    }
  }
  return true;
}

std::string pixels_to_dib(const Pixels& pixels, int bits) {
  if (bits != 16 && bits != 24) bits = 32;
  size_t bytes = size_t(bits / 8);
  size_t stride = dib_stride(pixels.width, bits);
  // The zero fill leaves row padding and the fourth byte of 32-bit pixels at 0.
  std::string rows(stride * size_t(pixels.height), '\0');
  for (int y = 0; y < pixels.height; ++y) {
    // Rows are always written bottom-up, matching a positive height in bmp_file.
    size_t at = size_t(pixels.height - 1 - y) * stride;
    for (int x = 0; x < pixels.width; ++x) {
      Colour c = pixels.at(x, y);
      size_t p = at + size_t(x) * bytes;
      if (bits == 16) {
        put16(rows, p, uint32_t(red(c) >> 3) << 10 | uint32_t(green(c) >> 3) << 5 | uint32_t(blue(c) >> 3));
        continue;
      }
      rows[p] = char(blue(c));
      rows[p + 1] = char(green(c));
      rows[p + 2] = char(red(c));
    }
  }
  return rows;
}

std::string bmp_file(int width, int height, int bits, std::string_view rows) {
  // Fields not set here stay 0 from the fill, including the compression at offset 30.
  std::string file(54, '\0');
  file[0] = 'B';
  file[1] = 'M';
  put32(file, 2, uint32_t(54 + rows.size()));
  put32(file, 10, 54);
  put32(file, 14, 40);
  put32(file, 18, uint32_t(width));
  put32(file, 22, uint32_t(height));
  put16(file, 26, 1);
  put16(file, 28, uint32_t(bits));
  put32(file, 34, uint32_t(rows.size()));
  file.append(rows);
  return file;
}

}  // namespace picture
