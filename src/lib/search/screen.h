// Searches on the live screen: copy it, load the picture, search, log.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "lib/search/find.h"
#include "lib/search/report.h"

namespace search {

// A copy of the screen, one colour per pixel, row stride = the screen's width. Fast: the whole
// screen at once. Slow: pixel by pixel, only inside the rectangle when one is given (the rest
// stays black). False when the screen cannot be read.
bool capture_screen(Pixels* out, bool slow, const Rect* rect);

// A pixel search on the screen: from the rectangle's top-left (pixel_rect rules), over a fresh
// copy of the screen, or pixel by pixel on the live screen when slow.
PixelHit find_pixel_on_screen(Colour colour, Rect rect, int tolerance, bool slow);

// The picture sources of a step's text: the items between ";", trimmed, empty ones left out.
// They are tried in this order until one is found.
std::vector<std::string_view> image_sources(std::string_view text);

struct ImageRequest {
  std::string_view source;  // a picture file or a colour pattern
  const Rect* rect = nullptr;  // null: the whole screen
  int tolerance = 0;
  int percentage = 100;
  uint32_t mask = picture::kNoMask;
  bool slow = false;
  bool detailed = false;  // log even when the closest match is no better than last time
  int log_level = 0;
  LogMemory* memory = nullptr;
  LogSink log;  // may be empty
};

// Loads the picture, copies the screen (slowly when asked, or when the fast copy fails) at idle
// process priority, searches and logs. Not found when the picture cannot be loaded or the
// screen cannot be read; the picture's size is returned either way.
ImageHit find_image(const ImageRequest& request);

}  // namespace search
