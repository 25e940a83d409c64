// The window inspector's view of the desktop: the facts of the window under a point, the
// inspector's own window, and the standard output its dump mode writes to.
//
// On Windows the inspector is a small always-on-top window. Elsewhere there is no desktop:
// facts_at finds nothing and the window cannot be shown.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace platform::spy {

struct Box {
  int32_t left = 0, top = 0, width = 0, height = 0;
};

// What the inspector reads of one window and of the screen at the point.
struct Facts {
  int32_t x = 0, y = 0;    // the screen point looked at
  uintptr_t handle = 0;
  bool child = false;      // a control inside another window (a child window)
  uintptr_t parent = 0;    // the window it lies in (0 for a top-level window)
  uintptr_t top_level = 0; // the top-level window it belongs to (itself when top-level)
  std::string title;       // the window text, up to 255 characters
  std::string class_name;  // up to 63 characters
  int32_t id = 0;          // the control identifier
  int32_t user_data = 0;
  std::string top_title, top_class;  // of the top-level window
  Box window;              // the whole window, screen coordinates
  Box client;              // the client area: its screen position and size
  bool colour_read = false;
  uint32_t colour = 0;     // the pixel at x, y, red in the low byte
};

// The innermost window at a screen point (hidden windows skipped, disabled ones and labels
// found; among overlapping siblings the smallest, as a group box holds its buttons).
bool facts_at(int32_t x, int32_t y, Facts* facts);

// What the inspector shows for the facts under the cursor: the facts as lines, and the step
// that the Copy button puts on the clipboard.
struct Shown {
  std::string facts;
  std::string step;
};
// own: the inspector's window, which the description may leave out of its searches.
using Describe = std::function<Shown(const Facts& facts, uintptr_t own)>;

// Shows the inspector and runs it until it is closed; the process exit code. Elsewhere than
// on Windows it returns 1 at once.
int run_inspector(const Describe& describe);

// Writes to the standard output (on Windows also when started from a console window without
// one of its own); false when there is none.
bool write_out(std::string_view text);

}  // namespace platform::spy
