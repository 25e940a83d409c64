// Bitmap files and device-independent bitmap rows: reading them into colours, writing them.
#pragma once

#include <string>
#include <string_view>

#include "lib/picture/picture.h"

namespace picture {

// Reads a bitmap file at its own size: 1-, 4- and 8-bit files through their colour table,
// 16-bit files as 5-5-5 (or through their bit-field masks), 24- and 32-bit files as blue,
// green, red bytes; bottom-up or top-down rows. Channels narrower than 8 bits are widened by
// shifting (5 bits times 8), as a 16-bit screen's pixels are. Run-length and other compressed
// files, damaged or cut files are refused (false, with a reason when error is given).
bool decode_bmp(std::string_view file, Picture* out, std::string* error = nullptr);

// Bytes in one row of a bitmap of this width and depth (rows are padded to 4 bytes).
size_t dib_stride(int width, int bits);

// The rows of a captured screen (as the display's depth gives them: 16 bits as 5-5-5, 24 or
// 32 bits as blue, green, red bytes) as colours, rows top-down. A positive height means the
// rows are stored bottom-up, as device-independent bitmaps keep them. False when the depth is
// none of these or the rows are fewer than the size says.
bool dib_to_pixels(std::string_view rows, int width, int height, int bits, Pixels* out);

// The colours as bottom-up rows of a 16-bit (5-5-5, each channel's top 5 bits), 24- or 32-bit
// bitmap; any other depth is written as 32 bits.
std::string pixels_to_dib(const Pixels& pixels, int bits);

// A bitmap file as screen pictures are saved: the 14-byte file header ("BM", the total size
// 54 + the row bytes, two zero reserved words, the rows at offset 54), the 40-byte information
// header (one plane, no compression, the row bytes as the image size), then the rows as given.
std::string bmp_file(int width, int height, int bits, std::string_view rows);

}  // namespace picture
