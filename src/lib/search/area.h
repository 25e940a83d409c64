// Searching the screen for a colour or a picture: where to search (this file), the search
// itself (find.h), its log lines (report.h) and the search on the live screen (screen.h).
// Everything here but screen.h is OS-independent and works on pixels in memory.
#pragma once

#include <string>
#include <string_view>

namespace search {

// Screen pixels: left, top, right, bottom.
struct Rect {
  int left = 0, top = 0, right = 0, bottom = 0;
  bool operator==(const Rect&) const = default;
};

struct Point {
  int x = 0, y = 0;
  bool operator==(const Point&) const = default;
};

// A corner field "x,y": each comma-separated part is read from its first 15 characters as its
// first integer (a missing part is 0).
Point read_corner(std::string_view field);

// The required percentage of matching pixels: the absolute value of the field's number, at
// most 100; empty or 0 means 100.
int required_percentage(std::string_view field);

// What decides the search rectangle of a step.
struct AreaFields {
  std::string_view top_left;      // "x,y"; negative numbers read as 0
  std::string_view bottom_right;  // "x,y"; inside a window: width and height
  bool in_window = false;         // search inside a window ("Active", "ScanLastWin")
  Rect window;                    // that window's rectangle
  int screen_width = 0, screen_height = 0;
  int tolerance = 0;
  int percentage = 100;  // as required_percentage gives it
};

struct Area {
  // The rectangle with empty edges extended to the screen's and its corners in order; not
  // clamped to the screen (pixel_rect and image_rect do that for each kind of search).
  Rect rect;
  // Inside a window: the rectangle as the window and the fields give it (the log shows it).
  Rect window_scan;
  // A single-pixel test: the screen pixel at (rect.left, rect.top) is compared with the
  // colour, and nothing is searched.
  bool single_pixel = false;
};

Area search_area(const AreaFields& fields);

// The rectangle of a pixel search: clamped to the screen, right and bottom edges included.
Rect pixel_rect(Rect rect, int screen_width, int screen_height);
// The rectangle of a picture search: corners in order, clamped to the screen, right and
// bottom edges excluded (a picture fits at x when x + width <= right).
Rect image_rect(Rect rect, int screen_width, int screen_height);

// The log line that shows the window's search rectangle.
std::string window_scan_line(const Rect& rect);

}  // namespace search
