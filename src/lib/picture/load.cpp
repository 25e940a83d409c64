/*
 * Loads a picture from a source that is either a colour pattern or a file path. A pattern is
 * parsed directly; a path containing ".bmp" in any case is decoded here, and any other path goes
 * to the platform's picture loader. *out is reset first.
 */
#include "lib/picture/load.h"

#include "base/str.h"
#include "lib/picture/bmp.h"
#include "lib/picture/pattern.h"
#include "platform/fs.h"
#include "platform/screen.h"

namespace picture {

namespace {

bool load_bitmap(const std::string& path, Picture* out, std::string* error) {
  std::string file;
  if (!platform::fs::read_file(path, &file, error)) return false;
  return decode_bmp(file, out, error);
}

bool load_other(const std::string& path, Picture* out, std::string* error) {
  platform::screen::Rows rows;
  if (!platform::screen::load_picture_file(path, &rows, error)) return false;
  out->bits = rows.bits;
  out->pattern = false;
  // The system hands the picture over as 32-bit rows, top-down.
  if (dib_to_pixels(rows.bytes, rows.width, -rows.height, 32, &out->pixels)) return true;
  if (error) *error = "the picture has no pixels";
  return false;
}

}  // namespace

bool load_picture(std::string_view source, Picture* out, std::string* error) {
  *out = Picture{};
  if (is_colour_pattern(source)) {
    *out = parse_colour_pattern(source);
    if (!out->pixels.empty()) return true;
    if (error) *error = "the colour pattern has no colours";
    return false;
  }
  std::string path(source);
  // The match is anywhere in the path, so "a.bmp.png" is also read as a bitmap.
  return str::icontains(source, ".bmp") ? load_bitmap(path, out, error) : load_other(path, out, error);
}

}  // namespace picture
