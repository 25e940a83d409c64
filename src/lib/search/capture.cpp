/*
 * Captures part of the screen and stores it as a bitmap file or on the clipboard.
 * save_screen_image checks for a screen, optionally repaints and waits, and then grabs either a
 * list view whole or the rectangle capture_area picks. It may frame the picture with draw_border
 * before handing it to the clipboard or encoding it as a file. Every system call goes through a
 * CaptureSystem; SystemCapture forwards each one to the platform layer, and system_capture hands
 * out one shared instance of it.
 */
#include "lib/search/capture.h"

#include <algorithm>

#include "lib/picture/bmp.h"
#include "platform/clock.h"
#include "platform/fs.h"
#include "platform/screen.h"
#include "platform/window.h"

namespace search {

namespace {

namespace ps = platform::screen;

constexpr uint32_t kRepaintSettleMs = 250;

// The depth is stored before conversion, so the caller sees the grabbed depth even when reading
// the rows fails.
bool rows_to_pixels(const ps::Rows& rows, picture::Pixels* out, int* bits, std::string* error) {
  *bits = rows.bits;
  if (picture::dib_to_pixels(rows.bytes, rows.width, rows.height, rows.bits, out)) return true;
  if (error) *error = "the screen copy could not be read";
  return false;
}

class SystemCapture final : public CaptureSystem {
 public:
  int screen_width() const override { return ps::screen_size().width; }
  int screen_height() const override { return ps::screen_size().height; }
  bool window_rect(uintptr_t window, Rect* rect) const override {
    if (!platform::window::is_window(window)) return false;
    platform::window::Rect r = platform::window::window_rect(window);
    *rect = {r.left, r.top, r.right, r.bottom};
    return true;
  }
  bool is_listview(uintptr_t window) const override { return ps::is_listview(window); }
  bool grab(const Rect& area, picture::Pixels* out, int* bits, std::string* error) const override {
    ps::Rows rows;
    ps::Area a{area.left, area.top, area.right, area.bottom};
    return ps::grab_area(a, &rows, error) && rows_to_pixels(rows, out, bits, error);
  }
  bool grab_listview(uintptr_t window, picture::Pixels* out, int* bits, std::string* error) const override {
    ps::Rows rows;
    return ps::grab_listview(window, &rows, error) && rows_to_pixels(rows, out, bits, error);
  }
  void repaint() const override { ps::repaint_all(); }
  void sleep_ms(uint32_t ms) const override { platform::clock::sleep_ms(ms); }
  picture::Colour shadow_colour() const override { return ps::button_shadow_colour(); }
  bool to_clipboard(const picture::Pixels& pixels, int bits, std::string* error) const override {
    ps::Rows rows;
    rows.width = pixels.width;
    rows.height = pixels.height;
    rows.bits = bits;
    rows.bytes = picture::pixels_to_dib(pixels, bits);
    return ps::picture_to_clipboard(rows, error);
  }
  bool write_file(const std::string& path, std::string_view bytes, std::string* error) const override {
    platform::fs::remove_file(path);
    return platform::fs::write_file(path, bytes, error);
  }
};

}  // namespace

// A function-local static, built on the first call and shared by every later one.
const CaptureSystem& system_capture() {
  static const SystemCapture system;
  return system;
}

Rect capture_area(const CaptureRequest& q, const CaptureSystem& system) {
  Rect r;
  // A handle that is no window falls through to the area, then to the whole screen. Example: area
  // {10, 50, 11, 10} is put in order as {10, 10, 11, 50}, which is only 1 pixel wide, so the whole
  // screen is captured.
  if (q.window && system.window_rect(q.window, &r)) return r;
  if (q.area) {
    Rect a = *q.area;
    if (a.left > a.right) std::swap(a.left, a.right);
    if (a.top > a.bottom) std::swap(a.top, a.bottom);
    if (a.right - a.left > 1 && a.bottom - a.top > 1) return a;
  }
  return {0, 0, system.screen_width(), system.screen_height()};
}

void draw_border(picture::Pixels* p, picture::Colour colour) {
  if (p->empty()) return;
  // Writes the top and bottom rows, then the left and right columns. In a picture 1 pixel high or
  // wide those edges coincide, so every pixel gets the colour.
  auto put = [&](int x, int y) { p->data[size_t(y) * size_t(p->width) + size_t(x)] = colour; };
  for (int x = 0; x < p->width; ++x) {
    put(x, 0);
    put(x, p->height - 1);
  }
  for (int y = 0; y < p->height; ++y) {
    put(0, y);
    put(p->width - 1, y);
  }
}

bool save_screen_image(const CaptureRequest& q, std::string* error, const CaptureSystem& system) {
  if (system.screen_width() <= 0 || system.screen_height() <= 0) {
    if (error) *error = "no screen to capture on this system";
    return false;
  }
  if (q.repaint) {
    system.repaint();
    // The pause lets the repainted windows draw before the copy is taken.
    system.sleep_ms(kRepaintSettleMs);
  }
  picture::Pixels pixels;
  int bits = 32;
  bool grabbed = q.window && system.is_listview(q.window)
                     ? system.grab_listview(q.window, &pixels, &bits, error)
                     : system.grab(capture_area(q, system), &pixels, &bits, error);
  if (!grabbed) return false;
  if (q.border) draw_border(&pixels, system.shadow_colour());
  if (q.path.empty()) return system.to_clipboard(pixels, bits, error);
  std::string rows = picture::pixels_to_dib(pixels, bits);
  // The file's depth is 16 or 24 when the grab gave that depth, and 32 otherwise. The clipboard
  // path takes the grabbed depth unchanged.
  std::string file = picture::bmp_file(pixels.width, pixels.height, bits == 16 || bits == 24 ? bits : 32, rows);
  return system.write_file(q.path, file, error);
}

}  // namespace search
