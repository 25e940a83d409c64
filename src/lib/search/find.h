// Finding a colour or a picture in a copy of the screen.
//
// find_image gives exactly what the plain search gives: candidates are the positions, row by
// row, where the picture's first pixel matches (every position when that pixel is the mask
// colour); each is compared row by row until it has more misses than allowed; the first
// candidate that cannot fail any more is the match; and the closest partial match is the
// candidate that matched most pixels before giving up (the first of equals). How it gets
// there faster is told in docs/screen-search.md.
#pragma once

#include <cstdint>
#include <functional>

#include "lib/picture/picture.h"
#include "lib/search/area.h"

namespace search {

using picture::Colour;
using picture::Picture;
using picture::Pixels;

// Whether two colours match: each of the three channels of one lies within the other's
// channel plus or minus the tolerance (0 and below: the colours are equal). The high byte is
// not looked at.
bool colours_match(Colour a, Colour b, int tolerance);

struct PixelHit {
  bool found = false;
  int x = 0, y = 0;
};

// The first pixel of the rectangle (edges included, clipped to the screen) that matches the
// colour, scanning rows left to right from (start_x, start_y) and then from the left edge of
// each following row.
PixelHit find_pixel(const Pixels& screen, Colour colour, Rect rect, int tolerance, int start_x, int start_y);

// The same on the live screen, one pixel read at a time; a pixel that cannot be read does not
// match.
using ReadPixel = std::function<bool(int x, int y, Colour* colour)>;
PixelHit find_pixel_live(const ReadPixel& read, Colour colour, Rect rect, int tolerance, int start_x,
                         int start_y);

struct ImageOptions {
  int tolerance = 0;     // colour tolerance; a pattern is matched with at least 15
  int percentage = 100;  // required percentage of matching pixels, 1 to 100
  uint32_t mask = picture::kNoMask;  // picture pixels of this colour match anything
  bool closest = true;   // find the closest partial match when the picture is not found
};

// The candidate that came closest: how many pixels it matched before it gave up (or, for the
// match itself, when it could not fail any more), and the last pair of pixels it compared.
struct Closest {
  int count = 0;  // 0: no candidate compared any pixel
  int x = 0, y = 0;
  int screen_x = 0, screen_y = 0;
  Colour screen = 0;
  int image_x = 0, image_y = 0;
  Colour image = 0;
  bool operator==(const Closest&) const = default;
};

struct ImageHit {
  bool found = false;
  int x = 0, y = 0;          // the match's top-left corner
  int width = 0, height = 0;  // the picture's size, found or not
  int total = 0;             // pixels in the picture
  int allowed = 0;           // misses allowed
  Rect scanned;              // the rectangle searched
  Closest closest;
};

// Misses allowed for a percentage: none at 100 % (or outside 1 to 99), else
// total - (percentage x total + 50) / 100.
int allowed_misses(int total, int percentage);

// The tolerance a picture is matched with: at least 0, and at least 15 for a pattern.
int picture_tolerance(const Picture& picture, int tolerance);

// Looks for the picture in the screen copy inside the rectangle (image_rect rules), or in the
// whole copy when rect is null.
ImageHit find_image_in(const Pixels& screen, const Picture& picture, const Rect* rect, const ImageOptions& options);

}  // namespace search
