// Without a desktop the nearest thing to a popup is a line on standard error: the screen
// message, the status popup and the balloons are written there (one line each, its kind in
// brackets). There is no notification area, image window or run-tracking window.
#include "platform/popup.h"

#include "base/str.h"

#include <cstdio>

namespace platform::popup {

namespace {

void write_line(std::string_view kind, std::string_view text) {
  std::string line = str::cat({"[", kind, "] ", text, "\n"});
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

}  // namespace

bool available() { return false; }

bool show_tip(Tip kind, std::string_view text, uint32_t, int, int) {
  write_line(kind == Tip::kScreenMessage ? "Screen Message" : "Balloon", text);
  return true;
}
uintptr_t tip_window(Tip) { return 0; }
void close_tip(Tip) {}

bool show_status(const Status& status) {
  write_line(status.progress ? "Progress" : "Status", status.text);
  return true;
}
void close_status() {}
uintptr_t status_window() { return 0; }

// Taking an icon away that was never there succeeds; nothing can be shown.
bool notify_icon(IconOp op, const NotifyIcon&) { return op == IconOp::kDelete; }

bool show_image(const Image&) { return false; }
void close_image() {}
uintptr_t image_window() { return 0; }

void open_tracking(const Tracking&) {}
void set_tracking_text(std::string_view) {}
void close_tracking() {}
bool tracking_open() { return false; }

}  // namespace platform::popup
