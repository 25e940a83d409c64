// Popups: windows that show something without stopping the run. The screen message and the
// floating balloon (tip windows at a screen position), the status popup (a small framed
// window with a text and an optional progress bar), icons and balloons in the notification
// area, the image window, and the run-tracking window that shows the step being run.
//
// Each kind has at most one window at a time; showing a new one replaces the old, and each
// goes by itself after its display time. Everything runs on the user-interface thread, except
// set_tracking_text and tracking_open, which any thread may call. Where there is no desktop
// (available() is false) nothing is shown and the calls answer false.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform::popup {

bool available();

// ---- Tip windows

enum class Tip { kScreenMessage = 1, kControlTip = 2, kBalloon = 3, kTrackingBalloon = 4 };
// The position that centres a tip on the screen.
inline constexpr int kCentreX = 2, kCentreY = -2;
// Shows the screen message (kScreenMessage) or the floating balloon (kBalloon,
// kTrackingBalloon) with the text at x, y, replacing the one shown before: at the mouse cursor
// when x or y is not positive or lies beyond the screen, centred for kCentreX, kCentreY. It
// goes when clicked and after ms when that is positive. False when it could not be made.
bool show_tip(Tip kind, std::string_view text, uint32_t ms, int x, int y);
// The screen message, or the floating balloon, shown now (0 when none).
uintptr_t tip_window(Tip kind);
void close_tip(Tip kind);

// ---- The status popup

struct Status {
  std::string text;
  bool topmost = false;
  bool progress = false;  // with a progress bar
  int percent = 0;        // where the bar stands
  uint32_t ms = 0;        // display time; 0 keeps it until closed
  int width = 0, height = 0;
};
bool show_status(const Status& status);
// A close message, a short pause and destruction.
void close_status();
uintptr_t status_window();

// ---- The notification area

enum class IconOp { kAdd = 1, kModify = 2, kDelete = 3 };
struct NotifyIcon {
  uintptr_t owner = 0;    // the window that gets the callback message
  uint32_t id = 0;
  bool balloon = false;   // a balloon with a title (tip) and a text, shown for balloon_ms
  std::string icon_file;  // a program file whose small icon to show; else the program's own
  std::string tip;        // the tip, or the balloon's title
  std::string text;       // the balloon's text
  uint32_t balloon_ms = 0;
};
inline constexpr uint32_t kTrayIcon = 1001;
inline constexpr uint32_t kBalloonIcon = 1002;
bool notify_icon(IconOp op, const NotifyIcon& icon);

// ---- The image window

struct Image {
  int width = 0, height = 0;
  std::vector<uint32_t> pixels;  // rows top-down, red in the low byte
  std::string title;
  int x = 0, y = 0;  // kPlaceItself, kPlaceItself: centred on the screen
  int zoom = 100;    // percent
  uint32_t ms = 0;   // display time; 0 keeps it until closed
  bool topmost = false;
};
inline constexpr int kPlaceItself = -32000;
bool show_image(const Image& image);
void close_image();
uintptr_t image_window();

// ---- The run-tracking window

struct Tracking {
  uintptr_t owner = 0;
  int x = 0, y = 0, width = 0, height = 0;  // 0: 30, 30, 250 and two lines of text
  int32_t ms = 0;                           // -1 stays, 0 means 3 seconds
  int alpha = 0;                            // 1-99: that opacity in percent
  uint32_t colour = 0;                      // 0: the system's tip colour
};
void open_tracking(const Tracking& tracking);
// Shows the window again with this text. Any thread.
void set_tracking_text(std::string_view text);
void close_tracking();
bool tracking_open();

}  // namespace platform::popup
