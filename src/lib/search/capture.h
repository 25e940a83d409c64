// Saving a picture of the screen: a window, a rectangle or the whole screen, to a bitmap file
// or to the clipboard. Steps that capture the screen and the failure screenshot of the
// failure modes use it.
//
// The work is plain code over pixels in memory; the few things only the system can do (copy
// an area of the screen, read a list view whole, repaint, the clipboard) come through a
// CaptureSystem, so that tests can stand in for the screen.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "lib/picture/picture.h"
#include "lib/search/area.h"

namespace search {

// What a capture needs from the system.
class CaptureSystem {
 public:
  virtual ~CaptureSystem() = default;
  // The screen's size (0 x 0 where there is none).
  virtual int screen_width() const = 0;
  virtual int screen_height() const = 0;
  // A window's rectangle on the screen; false when it is no window.
  virtual bool window_rect(uintptr_t window, Rect* rect) const = 0;
  virtual bool is_listview(uintptr_t window) const = 0;
  // The pixels of an area (right and bottom edges excluded) and the display's depth (16, 24
  // or 32) they were read at.
  virtual bool grab(const Rect& area, picture::Pixels* out, int* bits, std::string* error) const = 0;
  // A list view whole, rows scrolled out of sight included.
  virtual bool grab_listview(uintptr_t window, picture::Pixels* out, int* bits, std::string* error) const = 0;
  virtual void repaint() const = 0;
  virtual void sleep_ms(uint32_t ms) const = 0;
  virtual picture::Colour shadow_colour() const = 0;
  virtual bool to_clipboard(const picture::Pixels& pixels, int bits, std::string* error) const = 0;
  // Replaces the file with these bytes.
  virtual bool write_file(const std::string& path, std::string_view bytes, std::string* error) const = 0;
};
// The system's screen, clipboard and files.
const CaptureSystem& system_capture();

struct CaptureRequest {
  uintptr_t window = 0;        // capture this window's rectangle (0: none)
  const Rect* area = nullptr;  // else this area, when more than 1 pixel wide and high
  std::string path;            // the bitmap file; empty: the clipboard
  bool repaint = false;        // have every window repaint first (and wait 250 ms)
  bool border = false;         // a one-pixel frame in the button-shadow colour round the picture
};

// The area a request captures: the window's rectangle; else the area (corners in order) when
// it is more than 1 pixel wide and high; else the whole screen.
Rect capture_area(const CaptureRequest& request, const CaptureSystem& system);

// Draws a one-pixel frame of the colour along the picture's edges.
void draw_border(picture::Pixels* pixels, picture::Colour colour);

// Captures the area (a list view window whole) and writes it as a bitmap file at the
// display's depth (the file deleted first), or puts it on the clipboard. False with the
// reason when the screen cannot be read ("no screen to capture on this system" where there is
// none) or the picture cannot be stored.
bool save_screen_image(const CaptureRequest& request, std::string* error,
                       const CaptureSystem& system = system_capture());

}  // namespace search
