// Pixel and image search for the steps that look at the screen: where to search, what to look
// for, and what the run log says about it. The search itself is lib/search.
#include "actions/screen/screen.h"

#include <mutex>
#include <string>
#include <vector>

#include "base/str.h"
#include "files/files.h"
#include "lib/picture/pattern.h"
#include "lib/search/area.h"
#include "lib/search/find.h"
#include "lib/search/report.h"
#include "lib/search/screen.h"
#include "platform/clock.h"
#include "platform/fs.h"
#include "platform/screen.h"
#include "platform/window.h"
#include "run/log.h"
#include "run/run.h"
#include "script/documents.h"
#include "store/settings.h"
#include "vars/textutil.h"

namespace actions::screen {

namespace {

namespace ps = platform::screen;
using Call = engine::StepCall;

constexpr std::string_view kNoScreen = "Reading the screen is not available on this platform";
// The mask colour used when the step asks for masking and no "*\MaskColor" setting exists.
constexpr uint32_t kMagenta = 0xFF00FF;
constexpr uint32_t kAfterSearchMs = 10;
// Only the first eight picture items of a step are looked up among its embedded files; later items
// go straight to the file search.
constexpr int kEmbeddedSlots = 8;

// The closest partial match logged last, for all searches of the process (the run thread's
// and the polls of waits on the user-interface thread).
std::mutex g_memory_lock;
// Guarded by g_memory_lock, which find_one holds for the whole image search. Searches from the run
// thread and from wait polls therefore run one at a time.
search::LogMemory g_memory;

// The step's first execution: the search's own lines are written then and no more while it
// is tried again or polled.
bool first_run(const Call& call) { return call.step.run_count <= 1; }

// Masking applies when the step has the option or the action name contains "Masked". A stored
// setting keeps only its low 24 bits, so 0x12FF00FF becomes 0xFF00FF.
uint32_t mask_colour(const Call& call) {
  if (!call.has("Masked") && !call.named("Masked")) return picture::kNoMask;
  if (settings::setting_exists("*\\MaskColor")) return uint32_t(settings::read_setting_number("*\\MaskColor")) & 0xFFFFFF;
  return kMagenta;
}

// The window a search inside a window looks at: the current one, or the foreground window.
search::Rect window_of_search(const Call& call) {
  // A current window that no longer exists falls back to the foreground window, so a search inside
  // a window always has a rectangle.
  uintptr_t window = call.window();
  if (!platform::window::is_window(window)) window = platform::window::foreground();
  platform::window::Rect r = platform::window::window_rect(window);
  return {r.left, r.top, r.right, r.bottom};
}

struct Target {
  search::Area area;
  int tolerance = 0;
  int percentage = 100;
  bool slow = false;
};

// The rectangle and its window clipping come from search::search_area. Only the first execution
// logs the window-scan line.
Target target_of(const Call& call, ps::Size screen) {
  Target t;
  std::string top_left = call.value(2), bottom_right = call.value(3);
  t.tolerance = str::leading_number(call.value(1));
  t.percentage = search::required_percentage(call.value(4));
  t.slow = call.has("Slow");
  search::AreaFields f;
  f.top_left = top_left;
  f.bottom_right = bottom_right;
  f.in_window = call.has("Active") || call.has("ScanLastWin");
  if (f.in_window) f.window = window_of_search(call);
  f.screen_width = screen.width;
  f.screen_height = screen.height;
  f.tolerance = t.tolerance;
  f.percentage = t.percentage;
  t.area = search::search_area(f);
  if (f.in_window && first_run(call)) run::log_line(search::window_scan_line(t.area.window_scan));
  return t;
}

// A pixel that cannot be read counts as not found, not as unavailable. Only the low 24 bits of the
// screen colour are compared.
Search single_pixel(const Call& call, const search::Rect& at, ScreenMatch* match) {
  uint32_t colour = 0;
  if (!ps::read_pixel(at.left, at.top, &colour)) return Search::kNotFound;
  if ((colour & 0xFFFFFF) != vars::ColorFromText(call.text())) return Search::kNotFound;
  *match = {at.left, at.top, 1, 1};
  return Search::kFound;
}

// The display's bit depth decides, together with the tolerance, whether a note is logged after a
// failed search.
void depth_note(int tolerance) {
  int bits = ps::display_bits();
  if (search::wants_depth_note(tolerance, bits)) run::log_line(search::depth_note(bits));
}

// Only a hit becomes a 1 x 1 match. A miss may log the depth note instead.
Search pixel_search(const Call& call, const Target& t, ScreenMatch* match) {
  std::string colour_text = call.text();
  if (first_run(call)) run::log_line(search::pixel_search_line(colour_text));
  search::PixelHit hit =
      search::find_pixel_on_screen(vars::ColorFromText(colour_text), t.area.rect, t.tolerance, t.slow);
  if (!hit.found) {
    depth_note(t.tolerance);
    return Search::kNotFound;
  }
  *match = {hit.x, hit.y, 1, 1};
  return Search::kFound;
}

// A picture file of the step: its embedded copy when the step carries one for this item (the
// copy is removed afterwards), else the name through the file search order.
class PictureFile {
 public:
  // The slot is the item number minus one, so item 1 uses embedded slot 0. The file counts as
  // extracted only when embedded_file changed the path; otherwise the name is resolved against the
  // script document's folder.
  PictureFile(const Call& call, std::string_view name, int item) : call_(call), slot_(item - 1) {
    path_ = files::clean_path(name);
    std::string given = path_;
    if (slot_ < kEmbeddedSlots) {
      files::embedded_file(call.slot, call.index, &path_, files::Embedded::kExtract, slot_);
      extracted_ = path_ != given;
    }
    if (!extracted_) files::find_file(given, script::document(call.slot).path, &path_);
  }
  // Only an extracted copy is cleaned up; a file found through the search order stays where it is.
  ~PictureFile() {
    if (extracted_) files::embedded_file(call_.slot, call_.index, &path_, files::Embedded::kCleanUp, slot_);
  }
  PictureFile(const PictureFile&) = delete;
  PictureFile& operator=(const PictureFile&) = delete;

  const std::string& path() const { return path_; }
  bool exists() const { return platform::fs::exists(path_) && !platform::fs::is_directory(path_); }

 private:
  const Call& call_;
  int slot_;
  std::string path_;
  bool extracted_ = false;
};

// The rectangle is copied so the search can change it without altering the target. Detailed output
// is asked for only while run_count is below 2.
search::ImageHit find_one(const Call& call, const Target& t, std::string_view source) {
  search::ImageRequest q;
  q.source = source;
  search::Rect rect = t.area.rect;
  q.rect = &rect;
  q.tolerance = t.tolerance;
  q.percentage = t.percentage;
  q.mask = mask_colour(call);
  q.slow = t.slow;
  q.detailed = call.step.run_count < 2;
  q.log_level = run::log_level();
  q.log = [](std::string_view line) { run::log_line(line); };
  // The lock is held until find_image returns, so two searches never update the shared memory at
  // once.
  std::lock_guard<std::mutex> hold(g_memory_lock);
  q.memory = &g_memory;
  return search::find_image(q);
}

// Items are numbered from 1 in the order image_sources gives them, and the first hit ends the
// loop. A missing file fails the step and stops the search, even if later items exist.
Search image_search(const Call& call, const Target& t, ScreenMatch* match) {
  std::string text = call.text();
  int item = 0;
  for (std::string_view source : search::image_sources(text)) {
    ++item;
    search::ImageHit hit;
    if (picture::is_colour_pattern(source)) {
      hit = find_one(call, t, source);
      platform::clock::sleep_ms(kAfterSearchMs);
    } else {
      PictureFile file(call, source, item);
      if (!file.exists()) {
        call.fail(search::missing_file_error(file.path()));
        return Search::kNotFound;
      }
      if (first_run(call)) run::log_line(search::image_search_line(item, file.path()));
      hit = find_one(call, t, file.path());
      platform::clock::sleep_ms(kAfterSearchMs);
    }
    if (hit.found) {
      *match = {hit.x, hit.y, hit.width, hit.height};
      return Search::kFound;
    }
  }
  // The depth note is logged once, after every item has missed.
  depth_note(t.tolerance);
  return Search::kNotFound;
}

}  // namespace

// A one-point area is tested before the action name is checked, so even a "Pixel" step with such
// an area gets the single-pixel test.
Search search_screen_for_step(const Call& call, ScreenMatch* match) {
  ps::Size screen = ps::screen_size();
  if (screen.width <= 0 || screen.height <= 0) {
    run::set_step_fault(kNoScreen);
    return Search::kUnavailable;
  }
  Target t = target_of(call, screen);
  if (t.area.single_pixel) return single_pixel(call, t.area.rect, match);
  if (call.named("Pixel")) return pixel_search(call, t, match);
  return image_search(call, t, match);
}

Search pixel_equals(const Call&, int x, int y, std::string_view colour_text) {
  ps::Size screen = ps::screen_size();
  if (screen.width <= 0 || screen.height <= 0) {
    run::set_step_fault(kNoScreen);
    return Search::kUnavailable;
  }
  uint32_t pixel = 0;
  bool read = ps::read_pixel(x, y, &pixel);
  // The log line is written even when the read fails; the pixel's colour is then left empty.
  run::log_line(str::cat({"    ", read ? vars::ColorToText(pixel, false) : std::string(), " = ", colour_text}));
  if (!read) return Search::kNotFound;
  return (pixel & 0xFFFFFF) == vars::ColorFromText(colour_text) ? Search::kFound : Search::kNotFound;
}

}  // namespace actions::screen
