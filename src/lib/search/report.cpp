/*
 * Turns a picture search's outcome into log lines and hands each to the caller's sink.
 * report_image reads the shared LogMemory to decide whether to log, then builds every line with
 * numbers(), which formats only numbers into a fixed buffer, while texts from the step are joined
 * in as strings. The remaining functions return single lines or the error text for the caller to
 * log or raise.
 */
#include "lib/search/report.h"

#include <cstdarg>
#include <cstdio>

namespace search {

namespace {

// A source longer than this is shown as its first 59 characters followed by "...".
constexpr size_t kSourceShown = 59;

// Numbers into a line; texts from the step never go through a format. The compiler checks
// every call's format against its arguments.
__attribute__((format(printf, 1, 2))) std::string numbers(const char* format, ...) {
  // vsnprintf cuts any line longer than 255 characters and always ends it with a zero.
  char line[256];
  va_list args;
  va_start(args, format);
  std::vsnprintf(line, sizeof line, format, args);  // format: a literal at every call, checked
  va_end(args);
  return line;
}

std::string shown_source(std::string_view source) {
  if (source.size() <= kSourceShown) return std::string(source);
  return std::string(source.substr(0, kSourceShown)) + "...";
}

void report_closest(const Closest& c, int total, const LogSink& log) {
  log(numbers("    Closest match at (%d, %d) which was good thru pixel #%d of %d  (all coordinates are 0-based)", c.x,
              c.y, c.count, total));
  log(numbers("    Last matching pixel: Screen (%d, %d) RGB[%d, %d, %d] vs. Image (%d, %d) RGB[%d, %d, %d]",
              c.screen_x, c.screen_y, picture::red(c.screen), picture::green(c.screen), picture::blue(c.screen),
              c.image_x, c.image_y, picture::red(c.image), picture::green(c.image), picture::blue(c.image)));
}

}  // namespace

void report_image(const ImageReport& r, int log_level, bool detailed, LogMemory* memory, const LogSink& log) {
  // Clearing the memory makes any later count above 0 better, though detailed logging goes ahead
  // regardless.
  if (detailed) memory->last_count = 0;
  const ImageHit& hit = *r.hit;
  int count = hit.closest.count;
  // For example, with 10 remembered, a count of 12 is better and a count of 10 is not; a count of
  // 1 never is.
  bool better = count > memory->last_count && count >= 2;
  // The memory is only updated past this return, so a skipped report leaves the remembered count
  // as it was.
  if (log_level < 2 || !(detailed || better)) return;
  memory->last_count = count;

  log("    \"" + shown_source(r.source) + "\" " + (hit.found ? "" : "not ") +
      numbers("matched (%d of %d pixels matched)", count, hit.total));
  // Depths above 23 are reported as 32.
  int bits = r.picture->bits > 23 ? 32 : r.picture->bits;
  Colour first = r.picture->pixels.empty() ? 0 : r.picture->pixels.data[0];
  log(numbers("    Image parameters: %d x %d, %d-bit, first pixel #%02X%02X%02X", hit.height, hit.width, bits,
              picture::red(first), picture::green(first), picture::blue(first)));
  log(numbers("    Scanned (%d, %d) -> (%d, %d)", hit.scanned.left, hit.scanned.top, hit.scanned.right,
              hit.scanned.bottom));
  log(numbers("    Match Method: %s, RGB Tolerance: %d, Required Percentage: %d%%",
              r.slow ? "Slow Scan (Pixel-by-Pixel)" : "Fast Scan (Video Memory)", r.tolerance, r.percentage));
  // The closest-match lines need at least two matched pixels.
  if (count > 1) report_closest(hit.closest, hit.total, log);
  log("");
}

std::string pixel_search_line(std::string_view colour_text) {
  return "    Searching for pixel color " + std::string(colour_text);
}

std::string image_search_line(int number, std::string_view path) {
  return numbers("    Searching for image (#%d) \"", number) + std::string(path) + "\"";
}

// For example, tolerance 5 on a 16-bit display adds the note, while tolerance 8 or a 32-bit
// display does not.
bool wants_depth_note(int tolerance, int display_bits) { return tolerance < 8 && display_bits < 32; }

std::string depth_note(int display_bits) {
  return numbers(
      "    NOTE: Color bit depth is %d bits per pixel; raise \"RGB Color Tolerance\" to 8 or more to increase "
      "accuracy",
      display_bits);
}

std::string missing_file_error(std::string_view path) { return "Unable to open file '" + std::string(path) + "'"; }

}  // namespace search
