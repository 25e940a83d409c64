// The log lines of screen searches. The lines go to a sink the caller gives (the run log).
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "lib/search/find.h"

namespace search {

using LogSink = std::function<void(std::string_view line)>;

// What a picture search logs about itself.
struct ImageReport {
  std::string_view source;  // the file or pattern as the step gave it
  const Picture* picture = nullptr;
  const ImageHit* hit = nullptr;
  bool slow = false;  // the screen was read pixel by pixel
  int tolerance = 0;
  int percentage = 100;
};

// The closest count logged last; the program keeps one for all searches.
struct LogMemory {
  int last_count = 0;
};

// At log level 2 and above, when detailed logging is asked for or the closest match is better
// than the one logged last (and at least 2 pixels): whether the picture matched and how well,
// its size, depth and first pixel, the rectangle, the method, tolerance and percentage, the
// closest match and its last compared pixels, and a blank line. Detailed logging clears the
// remembered count first; every report remembers its count.
void report_image(const ImageReport& report, int log_level, bool detailed, LogMemory* memory, const LogSink& log);

// "    Searching for pixel color <colour text>"
std::string pixel_search_line(std::string_view colour_text);
// "    Searching for image (#<number>) "<path>""
std::string image_search_line(int number, std::string_view path);
// Whether a search that found nothing adds the colour-depth note: tolerance below 8 on a
// display of fewer than 32 bits a pixel.
bool wants_depth_note(int tolerance, int display_bits);
std::string depth_note(int display_bits);
// The step error for a picture file that does not exist.
std::string missing_file_error(std::string_view path);

}  // namespace search
