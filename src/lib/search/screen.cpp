/*
 * Runs pixel and picture searches against the live screen through the platform screen calls. A
 * screen copy is made either all at once (grab, then convert the rows to pixels) or pixel by pixel
 * inside the clipped rectangle. find_image loads the picture, copies the screen at idle priority,
 * falls back to the slow copy when the fast one fails, searches with find_image_in and finally
 * logs through report_image. The priority is restored before logging because the idle scope closes
 * first.
 */
#include "lib/search/screen.h"

#include "base/str.h"
#include "lib/picture/bmp.h"
#include "lib/picture/load.h"
#include "platform/screen.h"
#include "platform/thread.h"

namespace search {

namespace {

namespace ps = platform::screen;

bool capture_fast(Pixels* out) {
  ps::Rows rows;
  return ps::grab_screen(&rows, nullptr) && picture::dib_to_pixels(rows.bytes, rows.width, rows.height, rows.bits, out);
}

bool capture_slow(Pixels* out, const Rect* rect) {
  ps::Size size = ps::screen_size();
  // A zero or negative screen size counts as an unreadable screen.
  if (size.width <= 0 || size.height <= 0) return false;
  // The copy always spans the full screen, so an index is y times the screen width plus x, even
  // when only a rectangle is read.
  out->resize(size.width, size.height);
  Rect all{0, 0, size.width, size.height};
  Rect r = image_rect(rect ? *rect : all, size.width, size.height);
  for (int y = r.top; y < r.bottom; ++y) {
    for (int x = r.left; x < r.right; ++x) {
      Colour c = 0;
      // Pixels that fail to read are left as they were after the resize; size_t keeps the index
      // from overflowing int.
      if (ps::read_pixel(x, y, &c)) out->data[size_t(y) * size_t(size.width) + size_t(x)] = c;
    }
  }
  return true;
}

// The process runs at idle priority while it scans, so that the machine stays responsive.
class IdlePriority {
 public:
  // The current priority is saved before lowering it so the destructor can put it back.
  IdlePriority() : saved_(platform::thread::process_priority()) {
    platform::thread::set_process_priority(platform::thread::kIdlePriority);
  }
  // Runs on every exit from the scope, early returns included.
  ~IdlePriority() { platform::thread::set_process_priority(saved_); }
  IdlePriority(const IdlePriority&) = delete;
  IdlePriority& operator=(const IdlePriority&) = delete;

 private:
  uint32_t saved_;
};

}  // namespace

std::vector<std::string_view> image_sources(std::string_view text) {
  std::vector<std::string_view> items;
  for (;;) {
    size_t semicolon = text.find(';');
    // With no semicolon, substr takes the rest of the text; for example "a.bmp; ;b" gives "a.bmp"
    // and "b".
    std::string_view item = str::trim(text.substr(0, semicolon));
    if (!item.empty()) items.push_back(item);
    if (semicolon == std::string_view::npos) return items;
    text.remove_prefix(semicolon + 1);
  }
}

bool capture_screen(Pixels* out, bool slow, const Rect* rect) {
  return slow ? capture_slow(out, rect) : capture_fast(out);
}

PixelHit find_pixel_on_screen(Colour colour, Rect rect, int tolerance, bool slow) {
  ps::Size size = ps::screen_size();
  Rect r = pixel_rect(rect, size.width, size.height);
  if (slow) {
    // Adapts the platform read to the ReadPixel signature expected by find_pixel_live.
    auto read = [](int x, int y, Colour* c) { return ps::read_pixel(x, y, c); };
    return find_pixel_live(read, colour, r, tolerance, r.left, r.top);
  }
  Pixels screen;
  // A failed copy returns a default PixelHit, which is not found.
  if (!capture_fast(&screen)) return {};
  return find_pixel(screen, colour, r, tolerance, r.left, r.top);
}

ImageHit find_image(const ImageRequest& q) {
  picture::Picture picture;
  ImageHit hit;
  if (!picture::load_picture(q.source, &picture)) return hit;
  bool slow = q.slow;
  {
    // This block limits idle priority to the copy and the search, so logging runs at the saved
    // priority.
    IdlePriority idle;
    Pixels screen;
    bool copied = capture_screen(&screen, slow, q.rect);
    // Setting slow here makes the report name the method that actually produced the copy.
    if (!copied && !slow) copied = capture_screen(&screen, slow = true, q.rect);
    if (!copied) {
      hit.width = picture.pixels.width;
      hit.height = picture.pixels.height;
      return hit;
    }
    ImageOptions options;
    options.tolerance = q.tolerance;
    options.percentage = q.percentage;
    options.mask = q.mask;
    // The closest match is only gathered at log level 2 and above, where report_image can print
    // it.
    options.closest = q.log_level >= 2;
    hit = find_image_in(screen, picture, q.rect, options);
  }
  // Logging needs both a memory and a non-empty sink.
  if (q.memory && q.log) {
    ImageReport report{q.source, &picture, &hit, slow, q.tolerance, q.percentage};
    report_image(report, q.log_level, q.detailed, q.memory, q.log);
  }
  return hit;
}

}  // namespace search
