/*
 * Tests the picture and pixel search. The fast find_image_in and find_pixel are checked against
 * the plain row-by-row search in search_oracle.h, first on thousands of seeded random screens and
 * on the fuzz corpus files, then on hand-built cases whose answers are worked out in advance.
 * Small builders make the screens (a solid fill, one where every pixel differs, random blocks and
 * dots) and cut pictures out of them at known places, so the expected position is always known.
 * Further tests cover turning the text corner fields into a rectangle, the clamping and parsing
 * helpers, the log lines for a found or missed picture, and capturing and searching the real
 * screen, which must fail throughout where there is none.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include <filesystem>

#include "lib/picture/bmp.h"
#include "lib/picture/pattern.h"
#include "lib/search/area.h"
#include "lib/search/find.h"
#include "lib/search/report.h"
#include "lib/search/screen.h"
#include "platform/fs.h"
#include "platform/screen.h"
#include "search_oracle.h"

namespace {

using namespace search;
using picture::rgb;

// Used as the mask colour in the mask tests and in about half of the random rounds that use a
// mask.
constexpr Colour kMagenta = 0xFF00FF;

// A solid screen or picture of one colour; the closest-match and mask tests paint a few squares
// onto it.
Pixels filled(int w, int h, Colour c) {
  Pixels p;
  p.resize(w, h);
  std::fill(p.data.begin(), p.data.end(), c);
  return p;
}

// Every pixel a different colour, so that a picture cut from it matches in one place only.
Pixels distinct(int w, int h) {
  Pixels p;
  p.resize(w, h);
  // An odd multiplier is invertible modulo 2^24, so every index below 2^24 gets its own 24-bit
  // colour; a cut picture therefore matches exactly only where it was cut.
  for (size_t i = 0; i < p.data.size(); ++i) p.data[i] = Colour(i * 2654435761u) & 0xFFFFFF;
  return p;
}

// Copies a w x h block whose top-left is at (x, y) into a 24-bit picture, row by row; callers keep
// the block inside the source.
Picture cut(const Pixels& s, int x, int y, int w, int h) {
  Picture p;
  p.bits = 24;
  p.pixels.resize(w, h);
  for (int j = 0; j < h; ++j)
    for (int i = 0; i < w; ++i) p.pixels.data[size_t(j * w + i)] = s.at(x + i, y + j);
  return p;
}

// Every option the tests do not set keeps its default; the random test later turns off only
// `closest`.
ImageOptions options(int tolerance = 0, int percentage = 100, uint32_t mask = picture::kNoMask) {
  ImageOptions o;
  o.tolerance = tolerance;
  o.percentage = percentage;
  o.mask = mask;
  return o;
}

// Compares every field of two hits, the closest match as a whole, and prints both counts and
// positions so a failing round can be traced.
void expect_same_hit(const ImageHit& got, const ImageHit& want, const std::string& what) {
  EXPECT_EQ(got.found, want.found) << what;
  EXPECT_EQ(got.x, want.x) << what;
  EXPECT_EQ(got.y, want.y) << what;
  EXPECT_EQ(got.width, want.width) << what;
  EXPECT_EQ(got.height, want.height) << what;
  EXPECT_EQ(got.total, want.total) << what;
  EXPECT_EQ(got.allowed, want.allowed) << what;
  EXPECT_EQ(got.scanned, want.scanned) << what;
  EXPECT_EQ(got.closest, want.closest) << what << " closest count " << got.closest.count << " vs "
                                       << want.closest.count << " at " << got.closest.x << "," << got.closest.y
                                       << " vs " << want.closest.x << "," << want.closest.y;
}

// ---------------------------------------------------------------------------------------
// The fast search against the plain one.

struct Random {
  // A fixed seed gives the same screens and pictures on every run, so a failing round number can
  // be replayed.
  std::mt19937 g;
  explicit Random(unsigned seed) : g(seed) {}
  // A number in [0, n), or 0 when n is 0 or negative; the small modulo bias does not matter here.
  int upto(int n) { return n <= 0 ? 0 : int(g() % unsigned(n)); }
  // True about once in n calls.
  bool one_in(int n) { return upto(n) == 0; }
};

// A screen of a few colours, close to each other now and then, painted in blocks with some
// single pixels: flat areas where pictures match in part, as on a real screen.
Pixels random_screen(Random& r, int w, int h) {
  std::vector<Colour> palette;
  // Between 2 and 6 colours.
  int colours = 2 + r.upto(5);
  for (int i = 0; i < colours; ++i) {
    Colour c = Colour(r.g()) & 0xFFFFFF;
    // Half of the later colours are the first one with a value 0 to 7 XORed into one of its three
    // bytes, so near neighbours exist to test tolerance; XORing 0 repeats the first colour.
    if (i > 0 && r.one_in(2)) c = palette[0] ^ Colour(r.upto(8) << (8 * r.upto(3)));
    palette.push_back(c);
  }
  Pixels s = filled(w, h, palette[0]);
  // Up to 11 rectangles, each up to half the screen on a side, clipped at the right and bottom
  // edges.
  for (int blocks = r.upto(12); blocks > 0; --blocks) {
    int bx = r.upto(w), by = r.upto(h), bw = 1 + r.upto(w / 2), bh = 1 + r.upto(h / 2);
    Colour c = palette[size_t(r.upto(colours))];
    for (int y = by; y < std::min(h, by + bh); ++y)
      for (int x = bx; x < std::min(w, bx + bw); ++x) s.data[size_t(y * w + x)] = c;
  }
  // Up to w*h/8 single pixels scattered over the blocks.
  for (int dots = r.upto(w * h / 8); dots > 0; --dots) s.data[size_t(r.upto(w * h))] = palette[size_t(r.upto(colours))];
  return s;
}

TEST(ImageSearch, SameResultsAsThePlainSearch) {
  Random r(20240611);
  // Zero appears three times so that exact matching is drawn half the time; 300 is above any
  // channel's range, so every colour matches.
  const int tolerances[] = {0, 0, 0, 3, 16, 300};
  // As with tolerances, 100 is weighted to three draws in eight.
  const int percentages[] = {100, 100, 100, 99, 95, 90, 60, 1};
  for (int round = 0; round < 4000; ++round) {
    bool big = r.one_in(4);
    // One round in four uses a screen of 60 to 199 by 40 to 99 pixels; the rest use 4 to 43 by 3
    // to 32.
    int sw = big ? 60 + r.upto(140) : 4 + r.upto(40), sh = big ? 40 + r.upto(60) : 3 + r.upto(30);
    Pixels screen = random_screen(r, sw, sh);
    // The picture is never wider or taller than the screen, and the cut position below keeps it
    // inside, so before any changes it matches at least at its origin.
    int pw = 1 + r.upto(std::min(sw, big ? 20 : 9)), ph = 1 + r.upto(std::min(sh, big ? 12 : 7));
    Picture pic = cut(screen, r.upto(sw - pw + 1), r.upto(sh - ph + 1), pw, ph);
    // Up to three pixels get random colours, which the percentage may or may not forgive.
    for (int changes = r.upto(4); changes > 0; --changes)
      pic.pixels.data[size_t(r.upto(pw * ph))] = Colour(r.g()) & 0xFFFFFF;
    uint32_t mask = picture::kNoMask;
    if (r.one_in(4)) {
      // The mask is either magenta or a colour already in the picture, so masked and unmasked
      // pixels can share a colour.
      mask = r.one_in(2) ? kMagenta : pic.pixels.data[size_t(r.upto(pw * ph))];
      for (int masked = r.upto(pw * ph / 2 + 1); masked > 0; --masked) pic.pixels.data[size_t(r.upto(pw * ph))] = mask;
    }
    // A pattern flag raises the tolerance to at least 15 through picture_tolerance.
    pic.pattern = r.one_in(10);
    ImageOptions o = options(tolerances[r.upto(6)], percentages[r.upto(8)], mask);
    // Corners run from 5 before the screen to 4 past its far edge and may be swapped, testing
    // clipping and ordering.
    Rect rect{r.upto(sw + 10) - 5, r.upto(sh + 10) - 5, r.upto(sw + 10) - 5, r.upto(sh + 10) - 5};
    const Rect* area = r.one_in(3) ? &rect : nullptr;

    std::string what = "round " + std::to_string(round);
    ImageHit want = oracle::find_image(screen, pic, area, o);
    expect_same_hit(find_image_in(screen, pic, area, o), want, what);
    // With closest-match tracking off only found and x, y are compared, since the closest fields
    // are not expected then.
    o.closest = false;
    ImageHit quick = find_image_in(screen, pic, area, o);
    EXPECT_EQ(quick.found, want.found) << what;
    EXPECT_EQ(quick.x, want.x) << what;
    EXPECT_EQ(quick.y, want.y) << what;

    // The pixel search against a plain loop.
    Colour colour = screen.data[size_t(r.upto(sw * sh))] ^ Colour(r.upto(3) == 0 ? r.upto(4) : 0);
    // pixel_rect orders the corners and clamps them to the last column and row, with both edges
    // inclusive.
    Rect inclusive = pixel_rect(rect, sw, sh);
    int start_x = r.upto(sw + 4) - 2, start_y = r.upto(sh + 4) - 2;
    PixelHit plain;
    // The reference scan starts at the start row, or at the top when the start is above it; only
    // the start row begins at start_x, every later row at the left edge.
    for (int y = std::max(start_y, inclusive.top); y <= inclusive.bottom && !plain.found; ++y)
      for (int x = y == start_y ? std::max(start_x, inclusive.left) : inclusive.left; x <= inclusive.right; ++x)
        if (oracle::same(screen.at(x, y), colour, o.tolerance)) {
          plain = {true, x, y};
          break;
        }
    PixelHit fast = find_pixel(screen, colour, rect, o.tolerance, start_x, start_y);
    EXPECT_EQ(fast.found, plain.found) << what;
    EXPECT_EQ(fast.x, plain.x) << what;
    EXPECT_EQ(fast.y, plain.y) << what;
    // Stops after the first failing round so one fault does not print thousands of messages.
    if (HasFailure()) break;
  }
}

// The fuzz target's seeds and findings, read as a bitmap or a pattern and looked for in a
// screen made of the same bytes, as fuzz/picture_fuzz.cpp does.
TEST(ImageSearch, FuzzInputsGiveTheSameResults) {
  // ZELKO_SOURCE_DIR must be defined by the build for this path to resolve.
  std::filesystem::path dir = std::filesystem::path(ZELKO_SOURCE_DIR) / "tests/fixtures/fuzz/picture";
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    std::string bytes;
    ASSERT_TRUE(platform::fs::read_file(entry.path().string(), &bytes));
    ++files;
    Pixels screen;
    // A fixed 37 x 23 screen filled by repeating the file's bytes; with an empty file it stays as
    // resize left it.
    screen.resize(37, 23);
    for (size_t i = 0; i < screen.data.size() && !bytes.empty(); ++i)
      screen.data[i] = (uint32_t(uint8_t(bytes[i % bytes.size()])) * 0x010101u) & 0xE0E0E0;
    Picture pic;
    // Files that are not a bitmap are read as a colour pattern, so every file yields some picture,
    // possibly empty.
    if (!picture::decode_bmp(bytes, &pic)) pic = picture::parse_colour_pattern(bytes);
    for (int tolerance : {0, 20}) {
      for (int percentage : {100, 93, 51}) {
        ImageOptions o = options(tolerance, percentage);
        std::string what = entry.path().filename().string() + " " + std::to_string(tolerance) + " " + std::to_string(percentage);
        expect_same_hit(find_image_in(screen, pic, nullptr, o), oracle::find_image(screen, pic, nullptr, o), what);
      }
    }
  }
  // Guards against an empty corpus folder letting the test pass while checking nothing.
  EXPECT_GT(files, 0);
}

// ---------------------------------------------------------------------------------------
// Cases worth knowing by name.

TEST(ImageSearch, PercentageAllowsThatManyMisses) {
  // A 10 x 10 picture has 100 pixels, so the percentage maps one to one onto allowed misses.
  Pixels screen = distinct(40, 30);
  Picture pic = cut(screen, 17, 9, 10, 10);
  struct Case {
    int misses;
    int percentage;
    bool found;
  } cases[] = {{0, 100, true}, {1, 100, false}, {10, 90, true}, {11, 90, false}, {1, 99, true}, {2, 99, false}};
  for (const Case& c : cases) {
    Picture changed = pic;
    // The first pixel stays as it is: it picks the candidates.
    for (int i = 0; i < c.misses; ++i) changed.pixels.data[size_t(99 - 9 * i)] = 0x123456;
    ImageHit hit = find_image_in(screen, changed, nullptr, options(0, c.percentage));
    EXPECT_EQ(hit.found, c.found) << c.misses << " misses at " << c.percentage << "%";
    EXPECT_EQ(hit.allowed, 100 - c.percentage);
    if (c.found) {
      EXPECT_EQ(hit.x, 17);
      EXPECT_EQ(hit.y, 9);
    }
    expect_same_hit(hit, oracle::find_image(screen, changed, nullptr, options(0, c.percentage)), "misses");
  }
  // A percentage of 0 allows no misses, the same as 100.
  EXPECT_EQ(allowed_misses(100, 0), 0);
  EXPECT_EQ(allowed_misses(100, 100), 0);
  // Rounds to nearest: 7 * 50 = 350, plus 50 is 400, over 100 gives 4 needed, so 3 may miss.
  EXPECT_EQ(allowed_misses(7, 50), 3);  // 7 - (350 + 50) / 100
  EXPECT_EQ(allowed_misses(1, 49), 1);  // every candidate matches at once
  // 4096 * 99 = 405504, plus 50, over 100 is 4055 needed, leaving 41.
  EXPECT_EQ(allowed_misses(4096, 99), 41);
}

TEST(ImageSearch, MaskColourMatchesAnything) {
  Pixels screen = distinct(50, 40);
  Picture pic = cut(screen, 30, 20, 8, 6);
  // Indices 1, 4, ..., 46 are masked: 16 of the 48 pixels.
  for (int i = 1; i < 48; i += 3) pic.pixels.data[size_t(i)] = kMagenta;
  // Without the mask option the magenta pixels have to match literally and the search fails.
  EXPECT_FALSE(find_image_in(screen, pic, nullptr, options()).found);
  ImageHit hit = find_image_in(screen, pic, nullptr, options(0, 100, kMagenta));
  EXPECT_TRUE(hit.found);
  EXPECT_EQ(hit.x, 30);
  EXPECT_EQ(hit.y, 20);
  // Masked pixels count as matched.
  EXPECT_EQ(hit.closest.count, 48);

  // With the first pixel masked, every position is a candidate.
  pic.pixels.data[0] = kMagenta;
  // With the first pixel masked the search cannot jump to pixels of that colour and tries each
  // position in turn; it still lands on (30, 20).
  hit = find_image_in(screen, pic, nullptr, options(0, 100, kMagenta));
  EXPECT_TRUE(hit.found);
  EXPECT_EQ(hit.x, 30);
  EXPECT_EQ(hit.y, 20);
  // A picture of nothing but the mask colour matches at the first position.
  Picture blank;
  blank.pixels = filled(3, 3, kMagenta);
  Rect r{5, 7, 20, 20};
  // Every pixel is masked, so the first position in the rectangle, its top-left, matches.
  hit = find_image_in(screen, blank, &r, options(0, 100, kMagenta));
  EXPECT_TRUE(hit.found);
  EXPECT_EQ(hit.x, 5);
  EXPECT_EQ(hit.y, 7);
}

TEST(ImageSearch, PatternsMatchWithToleranceFifteen) {
  Picture square = picture::parse_colour_pattern("F00*4");
  // The second colour is expected to lie just inside 15 of the pattern's colour, the third and
  // fourth one step outside on one channel.
  for (Colour shown : {rgb(0xFF, 0, 0), rgb(0xE1, 0x0F, 0x0F), rgb(0xE0, 0, 0), rgb(0xFF, 0x10, 0)}) {
    Pixels screen = filled(20, 10, 0xFFFFFF);
    for (int y = 4; y < 6; ++y)
      for (int x = 11; x < 13; ++x) screen.data[size_t(y * 20 + x)] = shown;
    bool within = shown != rgb(0xE0, 0, 0) && shown != rgb(0xFF, 0x10, 0);
    ImageHit hit = find_image_in(screen, square, nullptr, options(0));
    EXPECT_EQ(hit.found, within) << std::hex << shown;
    if (within) {
      EXPECT_EQ(hit.x, 11);
      EXPECT_EQ(hit.y, 4);
    }
    // With an explicit tolerance of 16 all four shades are found.
    EXPECT_EQ(find_image_in(screen, square, nullptr, options(16)).found, true);
  }
  // A pattern picks up a tolerance of at least 15; a larger one given is kept.
  EXPECT_EQ(picture_tolerance(square, 0), 15);
  EXPECT_EQ(picture_tolerance(square, 40), 40);
  Picture plain;
  // A negative tolerance on a plain picture reads as 0.
  EXPECT_EQ(picture_tolerance(plain, -3), 0);
}

TEST(ImageSearch, RectangleEdgesAndSizes) {
  Pixels screen = distinct(40, 30);
  // A 6 x 5 picture at (20, 10); for image search right and bottom are exclusive, so {20, 10, 26,
  // 15} is exactly the picture's area.
  Picture pic = cut(screen, 20, 10, 6, 5);
  struct Case {
    const char* what;
    Rect rect;
    bool found;
  } cases[] = {
      {"just fits", {20, 10, 26, 15}, true},
      {"one short on the right", {20, 10, 25, 15}, false},
      {"one short at the bottom", {20, 10, 26, 14}, false},
      {"corners swapped", {26, 15, 20, 10}, true},
      {"past the screen", {-100, -100, 500, 500}, true},
      {"left of it", {0, 0, 25, 30}, false},
      {"smaller than the picture", {0, 0, 5, 30}, false},
  };
  for (const Case& c : cases) {
    ImageHit hit = find_image_in(screen, pic, &c.rect, options());
    EXPECT_EQ(hit.found, c.found) << c.what;
    EXPECT_EQ(hit.width, 6) << c.what;
    EXPECT_EQ(hit.height, 5) << c.what;
    expect_same_hit(hit, oracle::find_image(screen, pic, &c.rect, options()), c.what);
  }
  Rect r{-100, -100, 500, 500};
  // The scanned rectangle reported is the requested one clipped to the 40 x 30 screen.
  EXPECT_EQ(find_image_in(screen, pic, &r, options()).scanned, (Rect{0, 0, 40, 30}));

  Picture empty;
  ImageHit hit = find_image_in(screen, empty, nullptr, options());
  EXPECT_FALSE(hit.found);
  EXPECT_EQ(hit.total, 0);
  Picture too_big = cut(screen, 0, 0, 40, 30);
  // Widened to 41 columns with data to match, so the picture is consistent but wider than the
  // screen.
  too_big.pixels.width = 41;
  too_big.pixels.data.resize(41 * 30);
  EXPECT_FALSE(find_image_in(screen, too_big, nullptr, options()).found);
}

TEST(ImageSearch, ClosestMatchIsTheFirstThatGotFurthest) {
  // A white screen with two 3 x 3 squares that match the picture through 5 and 7 pixels.
  Pixels screen = filled(30, 20, 0xFFFFFF);
  Picture pic;
  pic.pixels = filled(3, 3, 0x0000FF);
  auto square = [&](int x, int y, int good) {
    // The first `good` pixels of each square are blue and the rest green, so the search breaks at
    // index `good`.
    for (int i = 0; i < 9; ++i) screen.data[size_t((y + i / 3) * 30 + x + i % 3)] = i < good ? 0x0000FF : 0x00FF00;
  };
  // The scan meets this square first with 5 matches; (4, 10) later beats it with 7, and (15, 15)
  // only ties, so the earlier square stays.
  square(20, 2, 5);
  square(4, 10, 7);
  square(15, 15, 7);
  ImageHit hit = find_image_in(screen, pic, nullptr, options());
  EXPECT_FALSE(hit.found);
  EXPECT_EQ(hit.closest.count, 7);
  EXPECT_EQ(hit.closest.x, 4);
  EXPECT_EQ(hit.closest.y, 10);
  // The last pixel looked at is index 7: 7 % 3 = 1 and 7 / 3 = 2.
  EXPECT_EQ(hit.closest.image_x, 1);  // the eighth pixel, the first that missed
  EXPECT_EQ(hit.closest.image_y, 2);
  EXPECT_EQ(hit.closest.screen_x, 5);
  EXPECT_EQ(hit.closest.screen_y, 12);
  EXPECT_EQ(hit.closest.screen, 0x00FF00u);
  EXPECT_EQ(hit.closest.image, 0x0000FFu);
  expect_same_hit(hit, oracle::find_image(screen, pic, nullptr, options()), "closest");
}

TEST(PixelSearch, FirstMatchFromTheStart) {
  Pixels screen = filled(10, 6, 0);
  // Row 2 col 7 and row 4 col 1 are exact; row 5 col 9 differs by 10 in its lowest byte.
  screen.data[2 * 10 + 7] = 0x102030;
  screen.data[4 * 10 + 1] = 0x102030;
  screen.data[5 * 10 + 9] = 0x10203A;
  struct Case {
    Rect rect;
    int tolerance, start_x, start_y;
    bool found;
    int x, y;
  } cases[] = {
      {{0, 0, 9, 5}, 0, 0, 0, true, 7, 2},
      {{0, 0, 9, 5}, 0, 8, 2, true, 1, 4},   // the rest of the start row, then whole rows
      {{0, 0, 9, 5}, 0, 0, 5, false, 0, 0},  // 0x10203A is not exact
      {{0, 0, 9, 5}, 10, 0, 5, true, 9, 5},  // the last pixel: right and bottom edges included
      {{0, 0, 9, 5}, 9, 0, 5, false, 0, 0},
      {{2, 3, 8, 5}, 0, 0, 0, false, 0, 0},
      {{8, 5, -4, -4}, 0, 0, 0, true, 7, 2},  // corners swapped, clipped
      {{0, 0, 9, 5}, 0, 0, 6, false, 0, 0},
  };
  // Each case is also run through find_pixel_live, which reads pixels through a callback and takes
  // an already clamped rectangle; the results must agree.
  for (const Case& c : cases) {
    PixelHit hit = find_pixel(screen, 0x102030, c.rect, c.tolerance, c.start_x, c.start_y);
    EXPECT_EQ(hit.found, c.found) << c.start_x << "," << c.start_y << " tol " << c.tolerance;
    if (!c.found) continue;
    EXPECT_EQ(hit.x, c.x);
    EXPECT_EQ(hit.y, c.y);
    auto read = [&](int x, int y, Colour* colour) {
      // Reading outside the screen reports failure, as the live reader does off screen.
      if (x < 0 || y < 0 || x >= screen.width || y >= screen.height) return false;
      *colour = screen.at(x, y);
      return true;
    };
    PixelHit live = find_pixel_live(read, 0x102030, pixel_rect(c.rect, 10, 6), c.tolerance, c.start_x, c.start_y);
    EXPECT_EQ(live.found, hit.found);
    EXPECT_EQ(live.x, hit.x);
    EXPECT_EQ(live.y, hit.y);
  }
  // Each channel may differ by up to the tolerance: 0x1A - 0x10 = 10 passes, 0x3B - 0x30 = 11 does
  // not.
  EXPECT_TRUE(colours_match(0x102030, 0x1A2A3A, 10));
  EXPECT_FALSE(colours_match(0x102030, 0x1A2A3B, 10));
  EXPECT_TRUE(colours_match(0xFF102030, 0x102030, 0));  // the high byte is not a channel
}

// ---------------------------------------------------------------------------------------
// The search rectangle.

TEST(SearchArea, FromTheFields) {
  // Corners are free text read as "x,y" against a 1920 x 1080 screen.
  struct Case {
    const char* what;
    const char* top_left;
    const char* bottom_right;
    int tolerance, percentage;
    Rect rect;
    bool single;
  } cases[] = {
      {"nothing: the screen", "", "", 0, 100, {0, 0, 1920, 1080}, false},
      {"two corners", "10,20", "300,400", 0, 100, {10, 20, 300, 400}, false},
      {"swapped", "500,400", "100,50", 0, 100, {100, 50, 500, 400}, false},
      {"the same x: to the right edge", "10,20", "10,300", 0, 100, {10, 20, 1920, 300}, false},
      {"one pixel", "100,200", "100,200", 0, 100, {100, 200, 100, 200}, true},
      {"one pixel with a tolerance", "100,200", "100,200", 1, 100, {100, 200, 1920, 1080}, false},
      {"one pixel at 90 %", "100,200", "100,200", 0, 90, {100, 200, 1920, 1080}, false},
      {"one pixel at a zero x", "0,200", "0,200", 0, 100, {0, 200, 1920, 1080}, false},
      {"only the top-left: a screen's size on", "10,20", "", 0, 100, {10, 20, 1930, 1100}, false},
      {"top-left 0,0 takes the bottom-right", "0,0", "300,400", 0, 100, {0, 0, 300, 400}, false},
      {"negative top-left reads as 0", "-5,-7", "50,60", 0, 100, {0, 0, 50, 60}, false},
      {"numbers in words", " x 7 px , y8", "50,60", 0, 100, {7, 8, 50, 60}, false},
      {"fifteen characters a part", "000000000000000123,5", "50,60", 0, 100, {0, 5, 50, 60}, false},
  };
  // A single-pixel test needs equal corners, no tolerance, 100 %, and a nonzero x; anything else
  // widens the rectangle to the screen's edges.
  for (const Case& c : cases) {
    AreaFields f;
    f.top_left = c.top_left;
    f.bottom_right = c.bottom_right;
    f.screen_width = 1920;
    f.screen_height = 1080;
    f.tolerance = c.tolerance;
    f.percentage = c.percentage;
    Area a = search_area(f);
    EXPECT_EQ(a.rect, c.rect) << c.what;
    EXPECT_EQ(a.single_pixel, c.single) << c.what;
  }
}

// Inside a window the first field is an offset from the window's top-left and the second a size
// from there; parts past the window {100, 100, 500, 400} are cut back to its edge.
TEST(SearchArea, InsideAWindow) {
  struct Case {
    const char* top_left;
    const char* bottom_right;
    Rect scan, rect;
    bool single;
  } cases[] = {
      {"", "", {100, 100, 500, 400}, {100, 100, 500, 400}, false},
      {"10,20", "50,60", {110, 120, 160, 180}, {110, 120, 160, 180}, false},
      {"1000,20", "500,60", {100, 120, 500, 180}, {100, 120, 500, 180}, false},  // offsets and sizes past the window are left out
      // An offset without a size leaves an empty rectangle: a single-pixel test at exact colour,
      {"10,20", "", {110, 120, 110, 120}, {110, 120, 110, 120}, true},
      {"10,20", "0,0", {110, 120, 110, 120}, {110, 120, 110, 120}, true},
  };
  for (const Case& c : cases) {
    AreaFields f;
    f.top_left = c.top_left;
    f.bottom_right = c.bottom_right;
    f.in_window = true;
    f.window = {100, 100, 500, 400};
    f.screen_width = 1920;
    f.screen_height = 1080;
    Area a = search_area(f);
    EXPECT_EQ(a.window_scan, c.scan) << c.top_left << " / " << c.bottom_right;
    EXPECT_EQ(a.rect, c.rect) << c.top_left << " / " << c.bottom_right;
    EXPECT_EQ(a.single_pixel, c.single) << c.top_left << " / " << c.bottom_right;
  }
  // and with a tolerance a search from there to the screen's edges.
  AreaFields f;
  f.top_left = "10,20";
  f.in_window = true;
  f.window = {100, 100, 500, 400};
  f.screen_width = 1920;
  f.screen_height = 1080;
  f.tolerance = 5;
  // 10, 20 from the window's corner gives 110, 120, and with a tolerance the rectangle runs to the
  // screen's far corner.
  EXPECT_EQ(search_area(f).rect, (Rect{110, 120, 1920, 1080}));
  EXPECT_EQ(window_scan_line({1, 2, 3, 4}), "    \"ScanLastWin\": Scanning rectangle (1, 2) - (3, 4)");
}

TEST(SearchArea, ClampedForEachKindOfSearch) {
  // Pixel rectangles are inclusive, so the clamp is one short of the width and height.
  EXPECT_EQ(pixel_rect({-5, -5, 5000, 5000}, 1920, 1080), (Rect{0, 0, 1919, 1079}));
  EXPECT_EQ(pixel_rect({30, 40, 10, 20}, 1920, 1080), (Rect{10, 20, 30, 40}));
  EXPECT_EQ(image_rect({-5, -5, 5000, 5000}, 1920, 1080), (Rect{0, 0, 1920, 1080}));
  // Image rectangles are exclusive; a left edge past the screen clamps to 1920, leaving nothing to
  // scan.
  EXPECT_EQ(image_rect({3000, 10, 4000, 20}, 1920, 1080), (Rect{1920, 10, 1920, 20}));
  struct Case {
    const char* field;
    int percentage;
  } cases[] = {{"", 100}, {"0", 100}, {"90", 90}, {"-90", 90}, {"150", 100}, {"abc", 100}, {"x95%", 95}, {"1", 1}};
  // Empty, zero and unreadable text give 100; the sign is ignored, values above 100 are capped,
  // and digits are found among other characters.
  for (const Case& c : cases) EXPECT_EQ(required_percentage(c.field), c.percentage) << c.field;
  // A missing y reads as 0, and a third number is ignored.
  EXPECT_EQ(read_corner("12"), (Point{12, 0}));
  // Sources are split at semicolons, trimmed, and empty parts dropped.
  EXPECT_EQ(image_sources(" a.bmp; ;b.bmp ;F00*4"), (std::vector<std::string_view>{"a.bmp", "b.bmp", "F00*4"}));
  EXPECT_TRUE(image_sources(" ; ").empty());
  EXPECT_EQ(read_corner("3,4,5"), (Point{3, 4}));
}

// ---------------------------------------------------------------------------------------
// Log lines.

struct Lines {
  std::vector<std::string> lines;
  // The sink captures `this`, so a Lines object must outlive every report that writes to it.
  LogSink sink() {
    return [this](std::string_view l) { lines.emplace_back(l); };
  }
};

TEST(SearchReport, LinesOfAFoundAndAMissedPicture) {
  Picture pic;
  pic.bits = 24;
  pic.pixels = filled(4, 3, rgb(0x12, 0xAB, 0x0F));
  ImageHit hit;
  hit.found = true;
  hit.width = 4;
  hit.height = 3;
  hit.total = 12;
  hit.scanned = {0, 0, 1920, 1080};
  // Fields in order: count, x, y, screen x, screen y, screen colour, image x, image y, image
  // colour, as the expected lines show.
  hit.closest = {12, 5, 6, 8, 8, rgb(1, 2, 3), 3, 2, rgb(4, 5, 6)};
  LogMemory memory;
  Lines out;
  // Source, picture, hit, slow scan, tolerance, required percentage.
  ImageReport report{"C:\\pictures\\button.bmp", &pic, &hit, false, 0, 100};
  report_image(report, 2, true, &memory, out.sink());
  EXPECT_EQ(out.lines, (std::vector<std::string>{
                           "    \"C:\\pictures\\button.bmp\" matched (12 of 12 pixels matched)",
                           "    Image parameters: 3 x 4, 32-bit, first pixel #12AB0F",
                           "    Scanned (0, 0) -> (1920, 1080)",
                           "    Match Method: Fast Scan (Video Memory), RGB Tolerance: 0, Required Percentage: 100%",
                           "    Closest match at (5, 6) which was good thru pixel #12 of 12  (all coordinates are 0-based)",
                           "    Last matching pixel: Screen (8, 8) RGB[1, 2, 3] vs. Image (3, 2) RGB[4, 5, 6]",
                           "",
                       }));
  EXPECT_EQ(memory.last_count, 12);

  // Not found, slow, a long source, a 1-pixel best (no closest lines), 8-bit picture.
  std::string source(60, 's');
  hit.found = false;
  hit.closest.count = 1;
  pic.bits = 8;
  out.lines.clear();
  // Slow scan with tolerance 12 and 90 % changes the method line; a 60-character source is cut to
  // 59 plus "...".
  report = {source, &pic, &hit, true, 12, 90};
  report_image(report, 3, true, &memory, out.sink());
  // A best of one pixel leaves out the two closest-match lines.
  ASSERT_EQ(out.lines.size(), 5u);
  EXPECT_EQ(out.lines[0], "    \"" + std::string(59, 's') + "...\" not matched (1 of 12 pixels matched)");
  EXPECT_EQ(out.lines[1], "    Image parameters: 3 x 4, 8-bit, first pixel #12AB0F");
  EXPECT_EQ(out.lines[3], "    Match Method: Slow Scan (Pixel-by-Pixel), RGB Tolerance: 12, Required Percentage: 90%");
  // A source of exactly 59 characters is written whole.
  report.source = std::string_view(source).substr(0, 59);
  out.lines.clear();
  report_image(report, 3, true, &memory, out.sink());
  EXPECT_EQ(out.lines[0], "    \"" + std::string(59, 's') + "\" not matched (1 of 12 pixels matched)");
}

TEST(SearchReport, LogsAgainOnlyWhenCloser) {
  Picture pic;
  pic.pixels = filled(2, 2, 0);
  ImageHit hit;
  hit.total = 4;
  LogMemory memory;
  Lines out;
  ImageReport report{"a.bmp", &pic, &hit, false, 0, 100};
  // Sets the best count, reports, and tells whether anything was written.
  auto logged = [&](int count, int level, bool detailed) {
    out.lines.clear();
    hit.closest.count = count;
    report_image(report, level, detailed, &memory, out.sink());
    return !out.lines.empty();
  };
  // Level 2 or higher is needed; undetailed logging skips counts below 2 and counts not above the
  // remembered one, and each report that is written stores its count.
  EXPECT_FALSE(logged(3, 1, true));   // below level 2 nothing
  EXPECT_FALSE(logged(1, 2, false));  // fewer than 2 pixels
  EXPECT_TRUE(logged(2, 2, false));
  EXPECT_FALSE(logged(2, 2, false));  // no better than last time
  EXPECT_TRUE(logged(3, 2, false));
  // A detailed report stores 1 as the remembered count, which is why 2 is written again next.
  EXPECT_TRUE(logged(1, 2, true));    // detailed logs whatever the count
  EXPECT_TRUE(logged(2, 2, false));   // and remembers its own count
  EXPECT_EQ(memory.last_count, 2);

  EXPECT_EQ(pixel_search_line("RED"), "    Searching for pixel color RED");
  EXPECT_EQ(image_search_line(2, "C:\\b.bmp"), "    Searching for image (#2) \"C:\\b.bmp\"");
  // A note is expected at 16 bits for a tolerance of 7, not for 8, and never at 32 bits.
  EXPECT_TRUE(wants_depth_note(7, 16));
  EXPECT_FALSE(wants_depth_note(8, 16));
  EXPECT_FALSE(wants_depth_note(0, 32));
  EXPECT_EQ(depth_note(16),
            "    NOTE: Color bit depth is 16 bits per pixel; raise \"RGB Color Tolerance\" to 8 or more to increase accuracy");
  EXPECT_EQ(missing_file_error("x.bmp"), "Unable to open file 'x.bmp'");
}

// ---------------------------------------------------------------------------------------
// The live screen: copied whole or pixel by pixel, and searched. Where there is no screen
// (the Linux build), every copy fails and nothing is found.

TEST(LiveScreen, CopiedAndSearched) {
  namespace ps = platform::screen;
  Pixels fast;
  // The fast copy succeeds exactly when the display reports a bit depth.
  bool copied = capture_screen(&fast, false, nullptr);
  EXPECT_EQ(copied, ps::display_bits() > 0);
  ImageRequest request;
  request.source = "000*4";
  Rect corner{0, 0, 12, 9};
  if (!copied) {
    Pixels slow;
    EXPECT_FALSE(capture_screen(&slow, true, &corner));
    EXPECT_FALSE(find_image(request).found);
    // The width comes from the pattern, a 2 x 2 square, even though no screen was searched.
    EXPECT_EQ(find_image(request).width, 2);
    // Even a tolerance of 255 finds nothing, so the failure comes from the missing screen.
    EXPECT_FALSE(find_pixel_on_screen(0, corner, 255, false).found);
    return;
  }
  ps::Size size = ps::screen_size();
  ASSERT_EQ(fast.width, size.width);
  ASSERT_EQ(fast.height, size.height);
  Pixels slow;
  // The slow copy of the 12 x 9 corner must equal the fast copy pixel for pixel.
  ASSERT_TRUE(capture_screen(&slow, true, &corner));
  for (int y = 0; y < 9; ++y)
    for (int x = 0; x < 12; ++x) ASSERT_EQ(slow.at(x, y), fast.at(x, y)) << x << "," << y;
  Colour c = 0;
  ASSERT_TRUE(ps::read_pixel(3, 4, &c));
  EXPECT_EQ(c, fast.at(3, 4));
  for (bool slow_scan : {false, true}) {
    // A single-pixel inclusive rectangle at (5, 5), searched both ways for that pixel's own
    // colour.
    PixelHit hit = find_pixel_on_screen(fast.at(5, 5), {5, 5, 5, 5}, 0, slow_scan);
    EXPECT_TRUE(hit.found);
    EXPECT_EQ(hit.x, 5);
    EXPECT_EQ(hit.y, 5);
  }

  // The screen's top-left corner saved as a bitmap file is found there, first of all places.
  Picture pic = cut(fast, 0, 0, 12, 9);
  std::string path = (std::filesystem::path(platform::fs::temp_folder()) / "search_test_corner.bmp").string();
  // Written as a 24-bit bitmap; 12 x 9 = 108 pixels, as the first log line reports.
  ASSERT_TRUE(platform::fs::write_file(path, picture::bmp_file(12, 9, 24, picture::pixels_to_dib(pic.pixels, 24))));
  Lines out;
  LogMemory memory;
  request.source = path;
  request.log_level = 2;
  request.detailed = true;
  request.memory = &memory;
  request.log = out.sink();
  ImageHit hit = find_image(request);
  platform::fs::remove_file(path);
  EXPECT_TRUE(hit.found);
  EXPECT_EQ(hit.x, 0);
  EXPECT_EQ(hit.y, 0);
  EXPECT_EQ(hit.width, 12);
  ASSERT_FALSE(out.lines.empty());
  // Sources longer than 59 characters are cut with "..." in the log line.
  EXPECT_EQ(out.lines[0], "    \"" + path.substr(0, 59) + (path.size() > 59 ? "..." : "") +
                              "\" matched (108 of 108 pixels matched)");
}

}  // namespace
