// The picture search written the plain way, one candidate after another, as a reference for
// the fast search (unit tests compare the two on random screens; the bench times both).
#pragma once

#include <algorithm>

#include "lib/search/find.h"

namespace oracle {

using picture::Colour;

inline bool same(Colour s, Colour p, int tolerance) {
  if (tolerance <= 0) return (s & 0xFFFFFF) == (p & 0xFFFFFF);
  for (int shift = 0; shift < 24; shift += 8) {
    int a = int(s >> shift & 0xFF), b = int(p >> shift & 0xFF);
    if (a < std::max(b - tolerance, 0) || a > std::min(b + tolerance, 255)) return false;
  }
  return true;
}

// The next pixel at or after (x, y), row by row inside [left, right) x [top, bottom), that
// has the colour; false when there is none.
inline bool next_pixel(const picture::Pixels& s, Colour c, int tolerance, const search::Rect& r, int* x, int* y) {
  for (; *y < r.bottom; ++*y, *x = r.left)
    for (; *x < r.right; ++*x)
      if (same(s.at(*x, *y), c, tolerance)) return true;
  return false;
}

inline search::ImageHit find_image(const picture::Pixels& screen, const picture::Picture& pic,
                                   const search::Rect* rect, const search::ImageOptions& o) {
  search::ImageHit hit;
  const picture::Pixels& p = pic.pixels;
  int w = p.width, h = p.height;
  hit.width = w;
  hit.height = h;
  hit.total = p.empty() ? 0 : w * h;
  hit.allowed = search::allowed_misses(hit.total, o.percentage);
  search::Rect whole{0, 0, screen.width, screen.height};
  hit.scanned = search::image_rect(rect ? *rect : whole, screen.width, screen.height);
  const search::Rect& r = hit.scanned;
  if (p.empty() || r.right - r.left < w || r.bottom - r.top < h) return hit;
  int t = search::picture_tolerance(pic, o.tolerance);
  int total = hit.total, k = hit.allowed;
  Colour first = p.data[0];
  int cx = r.left, cy = r.top;
  for (;;) {
    if (first != o.mask && !next_pixel(screen, first, t, r, &cx, &cy)) break;
    if (cx + w > r.right) {
      cx = r.left;
      ++cy;
      continue;
    }
    if (cy + h > r.bottom) break;
    int matches = 0, misses = 0, last = -1;
    bool gave_up = false;
    for (int i = 0; i < total && matches + k < total; ++i) {
      last = i;
      Colour want = p.data[size_t(i)];
      if (want == o.mask || same(screen.at(cx + i % w, cy + i / w), want, t)) {
        ++matches;
      } else if (++misses > k) {
        gave_up = true;
        break;
      }
    }
    if (matches > hit.closest.count) {
      search::Closest& c = hit.closest;
      c.count = matches;
      c.x = cx;
      c.y = cy;
      c.image_x = last % w;
      c.image_y = last / w;
      c.image = p.data[size_t(last)];
      c.screen_x = cx + c.image_x;
      c.screen_y = cy + c.image_y;
      c.screen = screen.at(c.screen_x, c.screen_y);
    }
    if (!gave_up) {
      hit.found = true;
      hit.x = cx;
      hit.y = cy;
      return hit;
    }
    ++cx;
  }
  return hit;
}

}  // namespace oracle
