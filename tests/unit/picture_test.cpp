/*
 * Checks the picture library against fixture files and against bytes built in place. Decoded
 * bitmaps are compared pixel by pixel with a PPM file of the same picture. Builder-made bitmaps
 * cover layouts the fixtures lack, and damaged files must be refused with a message. Written
 * bitmaps, raw screen rows, colour patterns and load_picture each get their own test. Colours are
 * compared as packed Colour values with red in the low byte, as rgb(0xF0, 0, 0) == 0xF0 shows.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "lib/picture/bmp.h"
#include "lib/picture/load.h"
#include "lib/picture/pattern.h"
#include "platform/fs.h"
#include "platform/screen.h"

namespace {

using namespace picture;

// Joins a fixture name to the source tree's picture folder, which is known at build time through
// ZELKO_SOURCE_DIR, so the working directory does not matter.
std::filesystem::path fixture(const char* name) {
  return std::filesystem::path(ZELKO_SOURCE_DIR) / "tests/fixtures/picture" / name;
}

// Returns the whole file as raw bytes. A file that cannot be opened yields an empty string.
std::string read_fixture(const char* name) {
  std::ifstream in(fixture(name), std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// A plain-text PPM ("P3") as colours.
Pixels read_ppm(const char* name) {
  std::istringstream in(read_fixture(name));
  std::string magic;
  int max = 0;
  Pixels p;
  in >> magic >> p.width >> p.height >> max;
  for (int i = 0; i < p.width * p.height; ++i) {
    int r, g, b;
    in >> r >> g >> b;
    p.data.push_back(rgb(r, g, b));
  }
  return p;
}

// ASSERT inside a helper returns from the helper only. A size mismatch or the first differing
// pixel ends the comparison, and the calling test carries on.
void expect_same(const Pixels& got, const Pixels& want, const std::string& what) {
  ASSERT_EQ(got.width, want.width) << what;
  ASSERT_EQ(got.height, want.height) << what;
  for (int y = 0; y < want.height; ++y)
    for (int x = 0; x < want.width; ++x)
      ASSERT_EQ(got.at(x, y), want.at(x, y)) << what << " at " << x << "," << y;
}

// The colours as a 16-bit file holds them: ImageMagick scales each channel down to its bits
// (v x 31 / 255, rounded down); the reader widens them back by shifting.
Pixels narrowed(Pixels p, int green_bits) {
  // For a channel of 200, 5 bits give 200 × 31 / 255 = 24, which shifted by 3 becomes 192. 6 bits
  // give 200 × 63 / 255 = 49, which shifted by 2 becomes 196.
  auto narrow = [](int v, int bits) {
    int top = (1 << bits) - 1;
    return (v * top / 255) << (8 - bits);
  };
  for (Colour& c : p.data) c = rgb(narrow(red(c), 5), narrow(green(c), green_bits), narrow(blue(c), 5));
  return p;
}

// Bitmap files written by ImageMagick from the PPM files beside them.
TEST(Bitmap, ReadsFilesAnotherProgramWrote) {
  // green_bits is read only in 16-bit cases. Every other case compares with the PPM colours
  // unchanged.
  struct Case {
    const char* bmp;
    const char* ppm;
    int bits;
    int green_bits = 8;  // 16-bit files: 5 or 6
  } cases[] = {
      {"two-1bit.bmp", "two.ppm", 1},           {"pal12-4bit.bmp", "pal12.ppm", 4},
      {"pal12-4bit-core.bmp", "pal12.ppm", 4},  {"pal35-8bit.bmp", "pal35.ppm", 8},
      {"rich-16bit-555.bmp", "rich.ppm", 16, 5}, {"rich-16bit-565.bmp", "rich.ppm", 16, 6},
      {"rich-24bit.bmp", "rich.ppm", 24},       {"rich-24bit-v5.bmp", "rich.ppm", 24},
      {"rich-24bit-core.bmp", "rich.ppm", 24},  {"rich-32bit.bmp", "rich.ppm", 32},
  };
  for (const Case& c : cases) {
    Picture p;
    std::string error;
    ASSERT_TRUE(decode_bmp(read_fixture(c.bmp), &p, &error)) << c.bmp << ": " << error;
    EXPECT_EQ(p.bits, c.bits) << c.bmp;
    // A decoded file is never marked as a pattern.
    EXPECT_FALSE(p.pattern);
    Pixels want = read_ppm(c.ppm);
    expect_same(p.pixels, c.bits == 16 ? narrowed(want, c.green_bits) : want, c.bmp);
  }
}

// A bitmap file built field by field, for the layouts the fixtures do not have.
struct Builder {
  // The defaults describe an uncompressed 3 × 2 picture of 24 bits with a 40-byte info header.
  // rows holds the pixel bytes exactly as they go into the file, padding included.
  int width = 3, height = 2, bits = 24;
  uint32_t compression = 0, header = 40, used = 0;
  std::vector<uint32_t> masks, table;  // table entries as 0x00RRGGBB
  std::string rows;

  // Appends v little-endian in the given number of bytes. Bytes past the fourth are zero, so
  // put(s, 0, 8) writes eight zeros.
  static void put(std::string& s, uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) s += char(i < 4 ? v >> (8 * i) & 0xFF : 0);
  }
  // Writes the info header fields in order: size, width, height, one plane, bits, compression,
  // pixel byte count, two zero resolutions, colours used and zero important. It then pads to
  // header and appends the masks and the colour table. The pixel offset is 14 plus all of that,
  // which is 54 for the defaults.
  std::string build() const {
    std::string info;
    put(info, header, 4);
    put(info, uint32_t(width), 4);
    put(info, uint32_t(height), 4);
    put(info, 1, 2);
    put(info, uint32_t(bits), 2);
    put(info, compression, 4);
    put(info, uint32_t(rows.size()), 4);
    put(info, 0, 8);
    put(info, used, 4);
    put(info, 0, 4);
    info.resize(header, '\0');
    for (uint32_t m : masks) put(info, m, 4);
    for (uint32_t c : table) put(info, c, 4);
    std::string file = "BM";
    put(file, uint32_t(14 + info.size() + rows.size()), 4);
    put(file, 0, 4);
    put(file, uint32_t(14 + info.size()), 4);
    return file + info + rows;
  }
};

TEST(Bitmap, ReadsEachLayout) {
  struct Case {
    const char* what;
    Builder b;
    std::vector<Colour> want;  // row by row, top-down
  };
  // Width 3 at 2 bytes a pixel is 6 bytes, padded to 8, so the fourth value of each row is padding
  // and not a pixel.
  auto rows16 = [] {  // 5-5-5 pixels: 0x7C00 red, 0x03E0 green, 0x001F blue, one padded row each
    std::string r;
    for (uint16_t v : {uint16_t(0x001F), uint16_t(0x03E0), uint16_t(0x7C00), uint16_t(0)}) Builder::put(r, v, 2);
    for (uint16_t v : {uint16_t(0x4210), uint16_t(0x7FFF), uint16_t(0x0001), uint16_t(0)}) Builder::put(r, v, 2);
    return r;
  };
  std::vector<Case> cases;
  {
    Case c{"16-bit without masks is 5-5-5, each channel times 8", {}, {}};
    c.b.bits = 16;
    c.b.rows = rows16();
    // Height 2 is bottom-up, so the second stored row comes first. 0x4210 has 16 in each 5-bit
    // field, and 16 × 8 = 0x80. 0x0001 is blue 1, which widens to 8.
    c.want = {rgb(0x80, 0x80, 0x80), rgb(0xF8, 0xF8, 0xF8), rgb(0, 0, 8), rgb(0, 0, 0xF8), rgb(0, 0xF8, 0), rgb(0xF8, 0, 0)};
    cases.push_back(c);
  }
  {
    Case c{"32-bit without masks is blue, green, red and a spare byte; rows top-down", {}, {}};
    c.b.bits = 32;
    c.b.height = -2;
    for (uint32_t v : {0xFF112233u, 0x00445566u, 0x00778899u, 0x00AABBCCu, 0x00DDEEFFu, 0x00010203u}) Builder::put(c.b.rows, v, 4);
    // The first pixel's bytes are 33 22 11 FF, read as blue 0x33, green 0x22 and red 0x11. With
    // red low this gives 0x332211, and the FF byte is dropped.
    c.want = {0x332211, 0x665544, 0x998877, 0xCCBBAA, 0xFFEEDD, 0x030201};
    cases.push_back(c);
  }
  {
    Case c{"masks after a 40-byte header (5-6-5)", {}, {}};
    c.b.bits = 16;
    // Compression 3 makes the three masks, written right after the 40-byte header, pick the
    // fields. For 0x0820, red is (0x0820 & 0xF800) >> 11 = 1 and green is 1. Each is shifted to
    // the top of its byte, giving 8 and 4.
    c.b.compression = 3;
    c.b.masks = {0xF800, 0x07E0, 0x001F};
    c.b.height = 1;
    for (uint16_t v : {uint16_t(0xF800), uint16_t(0x07E0), uint16_t(0x0820)}) Builder::put(c.b.rows, v, 2);
    c.b.rows += std::string(2, '\0');
    c.want = {rgb(0xF8, 0, 0), rgb(0, 0xFC, 0), rgb(8, 4, 0)};
    cases.push_back(c);
  }
  {
    Case c{"a short colour table; indices past it are black", {}, {}};
    c.b.bits = 8;
    c.b.used = 2;
    c.b.table = {0x102030, 0xA0B0C0};
    c.b.height = 1;
    // The row holds indices 1, 0 and 7 plus one padding byte. Table entry 0xA0B0C0 (red A0)
    // becomes Colour 0xC0B0A0, and index 7 lies past the two used entries.
    c.b.rows = std::string("\x01\x00\x07\x00", 4);
    c.want = {0xC0B0A0, 0x302010, 0};
    cases.push_back(c);
  }
  for (const Case& c : cases) {
    Picture p;
    std::string error;
    ASSERT_TRUE(decode_bmp(c.b.build(), &p, &error)) << c.what << ": " << error;
    EXPECT_EQ(p.pixels.data, c.want) << c.what;
  }
}

TEST(Bitmap, RefusesDamagedFiles) {
  const std::string good = read_fixture("rich-24bit.bmp");
  // Copies the good file and overwrites bytes at a file offset, keeping its length. The offsets
  // follow the bitmap headers: 10 is the pixel offset, 14 the header size, 18 the width, 22 the
  // height, 28 the bits and 30 the compression.
  auto with = [&](size_t at, std::string bytes) {
    std::string f = good;
    f.replace(at, bytes.size(), bytes);
    return f;
  };
  struct Case {
    const char* what;
    std::string file;
  } cases[] = {
      {"empty", ""},
      {"only the file header", good.substr(0, 14)},
      {"not BM", with(0, "MB")},
      {"cut in the pixels", good.substr(0, good.size() - 1)},
      {"zero width", with(18, std::string(4, '\0'))},
      {"zero height", with(22, std::string(4, '\0'))},
      {"2 bits a pixel", with(28, std::string("\x02\x00", 2))},
      {"run-length", read_fixture("pal35-8bit-rle.bmp")},
      {"bit fields on 24 bits", with(30, std::string("\x03\x00\x00\x00", 4))},
      {"huge", with(18, std::string("\xFF\xFF\x00\x00", 4))},
      {"header size 20", with(14, std::string("\x14\x00\x00\x00", 4))},
      {"header past the end", with(14, std::string("\x00\x10\x00\x00", 4))},
      {"pixels offset past the end", with(10, std::string("\x00\x10\x00\x00", 4))},
      {"width near 2^31", with(18, std::string("\xFF\xFF\xFF\x7F", 4))},
      {"height -2^31", with(22, std::string("\x00\x00\x00\x80", 4))},
      {"colour table cut", read_fixture("pal35-8bit.bmp").substr(0, 200)},
  };
  // Every refusal must come with a message, not only a false result.
  for (const Case& c : cases) {
    Picture p;
    std::string error;
    EXPECT_FALSE(decode_bmp(c.file, &p, &error)) << c.what;
    EXPECT_FALSE(error.empty()) << c.what;
  }
}

TEST(Bitmap, WritesWhatItReads) {
  Pixels p = read_ppm("rich.ppm");
  for (int bits : {24, 32}) {
    std::string rows = pixels_to_dib(p, bits);
    // dib_stride gives the padded row length, so the rows are exactly stride × height bytes.
    ASSERT_EQ(rows.size(), dib_stride(p.width, bits) * size_t(p.height));
    std::string file = bmp_file(p.width, p.height, bits, rows);
    // 54 is the 14-byte file header plus the 40-byte info header. Neither depth has a table or
    // masks.
    ASSERT_EQ(file.size(), 54 + rows.size());
    EXPECT_EQ(file.substr(0, 2), "BM");
    // Reads four bytes at a file offset as a little-endian 32-bit value.
    auto u32 = [&](size_t at) { return uint32_t(uint8_t(file[at])) | uint32_t(uint8_t(file[at + 1])) << 8 |
                                       uint32_t(uint8_t(file[at + 2])) << 16 | uint32_t(uint8_t(file[at + 3])) << 24; };
    EXPECT_EQ(u32(2), file.size());
    EXPECT_EQ(u32(6), 0u);
    EXPECT_EQ(u32(10), 54u);
    EXPECT_EQ(u32(14), 40u);
    // One read covers two 16-bit fields: planes at 26 in the low half and bits at 28 in the high
    // half. For 24 bits that is 0x180001.
    EXPECT_EQ(u32(26), uint32_t(bits) << 16 | 1u);  // planes, then bits
    EXPECT_EQ(u32(30), 0u);
    EXPECT_EQ(u32(34), rows.size());
    Picture back;
    // Decoding what was written must give back the original pixels at both depths.
    ASSERT_TRUE(decode_bmp(file, &back));
    expect_same(back.pixels, p, "bits " + std::to_string(bits));
  }
}

TEST(Bitmap, ScreenRowsToColours) {
  // Two rows of two pixels, bottom-up as a captured screen comes: the last row first.
  std::string rows16("\x1F\x00\xE0\x03" "\x00\x7C\xFF\x7F", 8);
  Pixels p;
  ASSERT_TRUE(dib_to_pixels(rows16, 2, 2, 16, &p));
  // 0x7C00 is red and 0x7FFF is white, at 0xF8 per channel. The bottom row was stored first, so it
  // ends the list.
  EXPECT_EQ(p.data, (std::vector<Colour>{rgb(0xF8, 0, 0), rgb(0xF8, 0xF8, 0xF8), rgb(0, 0, 0xF8), rgb(0, 0xF8, 0)}));
  std::string rows24("\x01\x02\x03\x04\x05\x06\x00\x00" "\x07\x08\x09\x0A\x0B\x0C\x00\x00", 16);
  ASSERT_TRUE(dib_to_pixels(rows24, 2, -2, 24, &p));  // top-down
  // Each 24-bit row is 6 bytes plus 2 of padding. Bytes 01 02 03 are blue, green and red, so red 3
  // lands in the low byte: 0x010203.
  EXPECT_EQ(p.data, (std::vector<Colour>{0x010203, 0x040506, 0x070809, 0x0A0B0C}));
  std::string rows32("\x01\x02\x03\xFF\x04\x05\x06\xFF", 8);
  ASSERT_TRUE(dib_to_pixels(rows32, 2, 1, 32, &p));
  EXPECT_EQ(p.data, (std::vector<Colour>{0x010203, 0x040506}));

  // These are refused: input one byte short of the row, a depth of 8 bits, and a width of zero.
  EXPECT_FALSE(dib_to_pixels(rows32.substr(1), 2, 1, 32, &p));
  EXPECT_FALSE(dib_to_pixels(rows32, 2, 1, 8, &p));
  EXPECT_FALSE(dib_to_pixels(rows32, 0, 1, 32, &p));
}

TEST(Pattern, WhichSourcesArePatterns) {
  struct Case {
    const char* source;
    bool pattern;
  } cases[] = {
      {"F00*4", true},     {"F00,0F0", true},         {"F00*12,", true},  {"F00", false},
      {"F00,", true},      {"a.bmp", false},          {"F00*4.bmp", false}, {"C:\\F00*4", false},
      {"FF00,1", false},   {"*", true},               {"", false},        {"abc,def.jpg", false},
  };
  // A comma or star makes a pattern, even around empty entries. An entry of another length such as
  // FF00 does not, and neither does anything ending like a file name or holding a path.
  for (const Case& c : cases) EXPECT_EQ(is_colour_pattern(c.source), c.pattern) << c.source;
}

TEST(Pattern, EntriesFillASquare) {
  // Each digit is the high nibble of its channel, so F00 is red 0xF0. Four entries fill a 2 × 2
  // square.
  Picture p = parse_colour_pattern("F00*4");
  EXPECT_TRUE(p.pattern);
  EXPECT_EQ(p.pixels.width, 2);
  EXPECT_EQ(p.pixels.height, 2);
  EXPECT_EQ(p.pixels.data, std::vector<Colour>(4, rgb(0xF0, 0, 0)));

  struct Case {
    const char* source;
    int side;
    std::vector<Colour> start;  // the first pixels
  } cases[] = {
      {"F00*12,", 3, {0xF0, 0xF0}},
      {"f00, 0f0 ,00f", 2, {0xF0, 0xF000, 0xF00000, 0}},  // 3 entries: a 2 x 2 square, the last pixel black
      {"123,4G6*2,", 2, {rgb(0x10, 0x20, 0x30), rgb(0x40, 0, 0x60), rgb(0x40, 0, 0x60), 0}},  // G reads as 0
      {"000*8,FFF", 3, {0, 0, 0, 0, 0, 0, 0, 0, 0xF0F0F0}},
      {"F00*99999999999", 64, {0xF0}},
      {"F00*0,0F0*3", 2, {0xF000, 0xF000, 0xF000, 0}},
      {",,*", 0, {}},
  };
  // The side follows from the entry count. 12 and 9 give 3, and 3 gives 2 with the spare pixel
  // black. An entry repeated zero times adds nothing, and a huge count stops at 64. Only the
  // listed first pixels are checked.
  for (const Case& c : cases) {
    p = parse_colour_pattern(c.source);
    EXPECT_EQ(p.pixels.width, c.side) << c.source;
    EXPECT_EQ(p.pixels.height, c.side) << c.source;
    for (size_t i = 0; i < c.start.size(); ++i) EXPECT_EQ(p.pixels.data.at(i), c.start[i]) << c.source << " #" << i;
  }
}

TEST(PictureSource, PatternsBitmapsAndOtherFiles) {
  Picture p;
  // Nine entries fill a 3 × 3 square.
  ASSERT_TRUE(load_picture("0F0*9", &p));
  EXPECT_EQ(p.pixels.width, 3);
  std::string error;
  // A lone comma is a pattern with no entries, and load_picture refuses it with a message.
  EXPECT_FALSE(load_picture(",", &p, &error));
  EXPECT_FALSE(error.empty());

  ASSERT_TRUE(load_picture(fixture("rich-24bit.bmp").string(), &p, &error)) << error;
  expect_same(p.pixels, read_ppm("rich.ppm"), "bmp");
  // The file-name test ignores case; a missing file is not loaded.
  std::string upper = (std::filesystem::path(platform::fs::temp_folder()) / "PICTURE_TEST.BMP").string();
  ASSERT_TRUE(platform::fs::write_file(upper, read_fixture("two-1bit.bmp")));
  // The upper-case extension still selects the bitmap reader.
  EXPECT_TRUE(load_picture(upper, &p));
  platform::fs::remove_file(upper);
  // Once the file is removed, loading fails and says why.
  EXPECT_FALSE(load_picture(upper, &p, &error));
  EXPECT_FALSE(error.empty());

  // Other formats go through the system's picture reader, which exists where there is a screen.
  bool reader = platform::screen::display_bits() > 0;
  error.clear();
  // The expected result follows from whether a screen was found. Without one, the error must name
  // the platform.
  EXPECT_EQ(load_picture(fixture("rich.gif").string(), &p, &error), reader) << error;
  if (reader) {
    expect_same(p.pixels, read_ppm("rich.ppm"), "gif");
  } else {
    EXPECT_NE(error.find("not available on this platform"), std::string::npos) << error;
  }
}

}  // namespace
