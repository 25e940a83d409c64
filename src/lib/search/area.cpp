/*
 * Turns a step's corner, window and tolerance fields into the rectangle a colour or picture search
 * covers, and clamps it to the screen for each kind of search. search_area reads the top-left
 * corner and builds the rectangle from the window (window_rect) or the screen (screen_rect). It
 * then either flags a single-pixel test, or extends empty edges to the screen and puts the corners
 * in order.
 */
#include "lib/search/area.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <utility>

#include "base/str.h"

namespace search {

namespace {

constexpr size_t kCoordinateText = 15;

int read_part(std::string_view part) { return str::leading_number(str::cut(part, kCoordinateText)); }

void order_corners(Rect* r) {
  if (r->left > r->right) std::swap(r->left, r->right);
  if (r->top > r->bottom) std::swap(r->top, r->bottom);
}

// The window's rectangle, moved in by the top-left offsets and cut to the width and height
// the fields give, each only where it is smaller than the window.
Rect window_rect(const AreaFields& f, Point offset) {
  Rect r = f.window;
  if (f.top_left.empty() && f.bottom_right.empty()) return r;
  int width = r.right - r.left, height = r.bottom - r.top;
  // Example: window {100, 100, 500, 400}, top-left "10,20" and bottom-right "50,60" give {110,
  // 120, 160, 180}. An offset or size not smaller than the window leaves that edge as the
  // window's.
  if (offset.x < width) r.left += offset.x;
  if (offset.y < height) r.top += offset.y;
  Point size = read_corner(f.bottom_right);
  if (size.x < width) r.right = r.left + size.x;
  if (size.y < height) r.bottom = r.top + size.y;
  return r;
}

Rect screen_rect(const AreaFields& f, Point top_left) {
  Rect r{top_left.x, top_left.y, 0, 0};
  // With a bottom-right field, or a top-left at the origin, the field's corner becomes right and
  // bottom (0, 0 when the field is empty). Otherwise the rectangle spans a screen's size from the
  // top-left, summed in 64 bits.
  if (!f.bottom_right.empty() || (top_left.x == 0 && top_left.y == 0)) {
    Point br = read_corner(f.bottom_right);
    r.right = br.x;
    r.bottom = br.y;
    return r;
  }
  r.right = int(int64_t(top_left.x) + f.screen_width);
  r.bottom = int(int64_t(top_left.y) + f.screen_height);
  return r;
}

}  // namespace

Point read_corner(std::string_view field) {
  size_t comma = field.find(',');
  Point p;
  p.x = read_part(field.substr(0, comma));
  if (comma == std::string_view::npos) return p;
  std::string_view rest = field.substr(comma + 1);
  p.y = read_part(rest.substr(0, rest.find(',')));
  return p;
}

int required_percentage(std::string_view field) {
  int64_t p = str::leading_number(field);
  // -40 reads as 40 and 250 as 100.
  if (p < 0) p = -p;
  if (p == 0) return 100;
  return int(std::min<int64_t>(p, 100));
}

Area search_area(const AreaFields& f) {
  Point top_left = read_corner(f.top_left);
  top_left.x = std::max(top_left.x, 0);
  top_left.y = std::max(top_left.y, 0);
  Area a;
  if (f.in_window) {
    a.window_scan = window_rect(f, top_left);
    a.rect = a.window_scan;
  } else {
    a.rect = screen_rect(f, top_left);
  }
  Rect& r = a.rect;
  // A zero left or top never makes a single-pixel test, so "0,5" to "0,5" ends up with its right
  // edge extended to the screen width.
  if (r.left != 0 && r.top != 0 && r.left == r.right && r.top == r.bottom && f.tolerance == 0 &&
      f.percentage == 100) {
    a.single_pixel = true;
    return a;
  }
  if (r.right == r.left) r.right = f.screen_width;
  if (r.bottom == r.top) r.bottom = f.screen_height;
  order_corners(&r);
  return a;
}

Rect pixel_rect(Rect r, int screen_width, int screen_height) {
  order_corners(&r);
  r.left = std::max(r.left, 0);
  r.top = std::max(r.top, 0);
  r.right = std::min(r.right, screen_width - 1);
  r.bottom = std::min(r.bottom, screen_height - 1);
  return r;
}

Rect image_rect(Rect r, int screen_width, int screen_height) {
  order_corners(&r);
  r.left = std::clamp(r.left, 0, std::max(screen_width, 0));
  r.top = std::clamp(r.top, 0, std::max(screen_height, 0));
  r.right = std::clamp(r.right, r.left, std::max(screen_width, r.left));
  r.bottom = std::clamp(r.bottom, r.top, std::max(screen_height, r.top));
  return r;
}

std::string window_scan_line(const Rect& r) {
  char line[128];
  std::snprintf(line, sizeof line, "    \"ScanLastWin\": Scanning rectangle (%d, %d) - (%d, %d)", r.left, r.top,
                r.right, r.bottom);
  return line;
}

}  // namespace search
