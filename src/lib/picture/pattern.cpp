/*
 * Turns an inline colour pattern into a square picture in two passes over the same text. The first
 * pass adds up the entries' copies to choose the side, and the second writes each colour
 * copies-times into the pixels, row by row. Both passes go through each_entry and read_entry, so
 * counting and filling see the same entries and counts.
 */
#include "lib/picture/pattern.h"

#include <algorithm>
#include <cstdint>

#include "base/str.h"

namespace picture {

namespace {

constexpr int kMaxSide = 64;
// Counts beyond this cannot change the picture (the side is at most 64).
constexpr int64_t kCountCap = int64_t(1) << 20;

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  c = str::lower(c);
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return 0;
}

struct Entry {
  Colour colour = 0;
  int64_t copies = 1;
};

// Only the first three characters before any '*' are colour digits, and missing ones stay 0.
// "F00*12" gives rgb(240, 0, 0) with 12 copies; a '*' with no digits gives 0 copies, so the entry
// adds nothing.
Entry read_entry(std::string_view text) {
  Entry e;
  int digits[3] = {0, 0, 0};
  for (size_t i = 0; i < 3 && i < text.size() && text[i] != '*'; ++i) digits[i] = hex_digit(text[i]);
  e.colour = rgb(digits[0] * 16, digits[1] * 16, digits[2] * 16);
  size_t star = text.find('*');
  if (star == std::string_view::npos) return e;
  e.copies = 0;
  for (size_t i = star + 1; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    e.copies = e.copies * 10 + (text[i] - '0');
    if (e.copies > kCountCap) e.copies = kCountCap;
  }
  return e;
}

template <typename Fn>
void each_entry(std::string_view source, Fn fn) {
  while (!source.empty()) {
    size_t comma = source.find(',');
    std::string_view item = str::trim(source.substr(0, comma));
    if (!item.empty()) fn(read_entry(item));
    if (comma == std::string_view::npos) break;
    source.remove_prefix(comma + 1);
  }
}

int square_side(int64_t entries) {
  if (entries <= 0) return 0;
  int side = 1;
  while (side < kMaxSide && int64_t(side + 1) * (side + 1) <= entries + 1) ++side;
  return side;
}

}  // namespace

bool is_colour_pattern(std::string_view source) {
  if (str::contains(source, ".") || str::contains(source, "\\")) return false;
  return (source.size() > 3 && source[3] == ',') || str::contains(source, "*");
}

Picture parse_colour_pattern(std::string_view source) {
  int64_t entries = 0;
  each_entry(source, [&](const Entry& e) { entries = std::min(entries + e.copies, kCountCap); });
  Picture p;
  p.bits = 24;
  p.pattern = true;
  int side = square_side(entries);
  p.pixels.resize(side, side);
  size_t filled = 0, cells = p.pixels.data.size();
  each_entry(source, [&](const Entry& e) {
    for (int64_t i = 0; i < e.copies && filled < cells; ++i) p.pixels.data[filled++] = e.colour;
  });
  return p;
}

}  // namespace picture
