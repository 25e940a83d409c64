// Popups: the screen message, the status and progress popups, balloons, the tray icon and the
// image window; the run-tracking window that the run engine drives; and the removal of the
// icons and the open prompt window when a run ends or the program closes.
#include <algorithm>
#include <atomic>
#include <mutex>

#include "actions/prompts/common.h"
#include "actions/prompts/rules.h"
#include "base/str.h"
#include "files/files.h"
#include "lib/picture/load.h"
#include "lib/picture/pattern.h"
#include "platform/clock.h"
#include "platform/fs.h"
#include "platform/popup.h"
#include "platform/prompt.h"
#include "platform/ui.h"
#include "run/hooks.h"
#include "run/log.h"
#include "run/run.h"
#include "run/shell.h"
#include "script/documents.h"
#include "store/registry.h"

namespace actions::prompts::popups {

namespace {

using engine::StepCall;
namespace pu = platform::popup;

constexpr uint32_t kRepeatGuardMs = 100;
constexpr uint32_t kLastStepLingerMs = 3000;
constexpr uint32_t kFloatingBalloonMs = 3000;
constexpr uint32_t kBalloonMinMs = 10000, kBalloonMaxMs = 30000;
constexpr uint32_t kBalloonDefaultMs = 1000;
constexpr size_t kStatusWidth = 1023, kProgressWidth = 2047;
constexpr size_t kBalloonTitleWidth = 63, kTrayTipWidth = 127;
constexpr int kDefaultStatusWidth = 350, kDefaultStatusHeight = 100, kSmallestSide = 11;
constexpr const char* kBalloonSetting =
    "HKEY_CURRENT_USER\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Advanced\\EnableBalloonTips";

// ---- The repeat guard

// Popups refreshed by a loop would flood the screen: a kind shown again within 100 ms does
// nothing, unless the step is the script's last.
enum Kind { kScreen, kStatus, kBalloon, kKinds };
struct Shown {
  std::mutex lock;
  uint32_t tick[kKinds] = {};
  bool ever[kKinds] = {};
};
Shown& shown() {
  static Shown s;
  return s;
}

bool repeated_too_soon(Kind kind, const StepCall& call) {
  if (is_last_step(call)) return false;
  Shown& s = shown();
  std::lock_guard<std::mutex> hold(s.lock);
  return s.ever[kind] && platform::clock::tick_count() - s.tick[kind] < kRepeatGuardMs;
}

void note_display(Kind kind) {
  Shown& s = shown();
  std::lock_guard<std::mutex> hold(s.lock);
  s.tick[kind] = platform::clock::tick_count();
  s.ever[kind] = true;
}

void warn_without_time(const StepCall& call, uint32_t ms) {
  if (ms < 1 && call.step.run_count <= 1) run::log_line("    WARNING: No time limit set for tool tip");
}

// "x,y": the leading numbers of the first two comma-separated items.
bool read_position(std::string_view text, int* x, int* y) {
  if (text.empty()) return false;
  size_t comma = text.find(',');
  *x = str::leading_number(text.substr(0, comma));
  std::string_view rest = comma == std::string_view::npos ? std::string_view() : text.substr(comma + 1);
  *y = str::leading_number(rest.substr(0, rest.find(',')));
  return true;
}

// ---- Screen Message

}  // namespace

int screen_message(const StepCall& call) {
  std::string text = message_text(call.text());
  uint32_t ms = time_limit_ms(call);
  if (repeated_too_soon(kScreen, call)) return run::kSuccess;
  warn_without_time(call, ms);
  int x = pu::kCentreX, y = pu::kCentreY;
  read_position(call.value(1), &x, &y);
  if (!pu::show_tip(pu::Tip::kScreenMessage, text, ms, x, y)) return call.fail("Unable to show the screen message");
  note_display(kScreen);
  if (is_last_step(call)) linger_after_step(std::min(ms, kLastStepLingerMs));
  return run::kSuccess;
}

// ---- Status Popup and Progress Bar Popup

int status_popup(const StepCall& call) {
  platform::ui::Size screen = platform::ui::screen_size();
  int width = str::leading_number(call.value(1));
  int height = str::leading_number(call.value(2));
  if (width < kSmallestSide || width >= screen.width) width = kDefaultStatusWidth;
  if (height < kSmallestSide || height >= screen.height) height = kDefaultStatusHeight;
  std::string text = call.text();
  uint32_t ms = time_limit_ms(call);
  if (str::trim(text).empty()) {
    pu::close_status();
    return run::kSuccess;
  }
  if (repeated_too_soon(kStatus, call)) return run::kSuccess;
  pu::Status status;
  status.progress = call.named("Progress");
  status.text = str::cut(text, status.progress ? kProgressWidth : kStatusWidth);
  status.percent = progress_percent(status.text);
  status.topmost = call.has("top");
  status.ms = ms;
  status.width = width;
  status.height = height;
  if (!pu::show_status(status)) return call.fail("Unable to show the popup");
  note_display(kStatus);
  return run::kSuccess;
}

// ---- Balloon Popup

int balloon_popup(const StepCall& call) {
  if (registry::read_number(kBalloonSetting) == 0)
    run::log_line("    \"EnableBalloonTips\" is set to OFF!  Balloon tips may not display properly!");
  std::string text = message_text(call.text());
  uint32_t ms = time_limit_ms(call);
  if (repeated_too_soon(kBalloon, call)) return run::kSuccess;
  warn_without_time(call, ms);
  if (ms < 1) ms = kBalloonDefaultMs;
  if (call.has("Float")) {
    int x = 0, y = 0;
    read_position(call.value(2), &x, &y);
    pu::Tip kind = call.has("Track") ? pu::Tip::kTrackingBalloon : pu::Tip::kBalloon;
    if (!pu::show_tip(kind, text, std::max(ms, kFloatingBalloonMs), x, y)) return call.fail("Unable to show the balloon");
    note_display(kBalloon);
    return run::kSuccess;
  }
  pu::NotifyIcon icon;
  icon.owner = shell::main_window();
  icon.id = pu::kBalloonIcon;
  icon.balloon = true;
  icon.tip = str::cut(title_of(call), kBalloonTitleWidth);
  icon.text = text;
  icon.balloon_ms = std::clamp(ms, kBalloonMinMs, kBalloonMaxMs);
  pu::notify_icon(pu::IconOp::kDelete, icon);
  if (!pu::notify_icon(pu::IconOp::kAdd, icon)) return call.fail("Unable to show the balloon: the notification area is not available");
  note_display(kBalloon);
  return run::kSuccess;
}

// ---- Tray Icon

int tray_icon(const StepCall& call) {
  pu::NotifyIcon icon;
  icon.owner = shell::main_window();
  icon.id = pu::kTrayIcon;
  if (call.has("Remove")) {
    pu::notify_icon(pu::IconOp::kDelete, icon);
    return run::kSuccess;
  }
  const std::string& script = script::document(call.slot).path;
  if (str::icontains(script, ".EXE")) icon.icon_file = script;
  icon.tip = str::cut(call.text(), kTrayTipWidth);
  pu::notify_icon(pu::IconOp::kDelete, icon);
  if (!pu::notify_icon(pu::IconOp::kAdd, icon)) return call.fail("Unable to add the tray icon: the notification area is not available");
  return run::kSuccess;
}

// ---- Display Image

namespace {

// A screen image described in the text (a colour pattern) passes as it is; a file is found
// through the search order and may be one the compiled script carries.
bool image_source(const StepCall& call, const std::string& text, std::string* source, bool* extracted) {
  *extracted = false;
  if (picture::is_colour_pattern(text)) {
    *source = text;
    return true;
  }
  files::find_file(text, script::document(call.slot).path, source);
  std::string before = *source;
  files::embedded_file(call.slot, call.index, source, files::Embedded::kExtract, 0);
  *extracted = *source != before;
  return platform::fs::exists(*source);
}

}  // namespace

int display_image(const StepCall& call) {
  pu::close_image();
  pu::Image image;
  image.zoom = str::leading_number(call.value(2));
  if (image.zoom <= 0) image.zoom = 100;
  image.x = image.y = pu::kPlaceItself;
  read_position(call.value(1), &image.x, &image.y);
  std::string text = call.text(), source;
  bool extracted = false;
  if (!image_source(call, text, &source, &extracted)) return call.fail(str::cat({"Image file '", text, "' not found"}));
  picture::Picture pic;
  std::string error;
  bool loaded = picture::load_picture(source, &pic, &error);
  if (extracted) files::embedded_file(call.slot, call.index, &source, files::Embedded::kCleanUp, 0);
  if (!loaded) return call.fail(str::cat({"Unable to show image '", text, "': ", error}));
  image.width = pic.pixels.width;
  image.height = pic.pixels.height;
  image.pixels = std::move(pic.pixels.data);
  image.title = text;
  image.ms = time_limit_ms(call);
  image.topmost = call.has("top");
  if (!pu::show_image(image)) return call.fail("Unable to show the image: there is no desktop to show it on");
  return run::kSuccess;
}

// ---- The run-tracking window, and what goes at the end

namespace {

// The engine may open and close the window from the run thread; the window lives on the
// user-interface thread.
void open_tracking(const run::RunTrackingPlacement& where) {
  pu::Tracking t;
  t.owner = shell::main_window();
  t.x = where.x;
  t.y = where.y;
  t.width = where.width;
  t.ms = where.timeout;
  t.alpha = where.alpha;
  t.colour = where.fill_colour;
  shell::run_on_ui_thread([&t] {
    pu::open_tracking(t);
    return 1;
  });
}

void show_tracking(std::string_view text) { pu::set_tracking_text(text); }

void close_tracking() {
  shell::run_on_ui_thread([] {
    pu::close_tracking();
    return 1;
  });
}

bool tracking_is_open() { return pu::tracking_open(); }

const run::RunTrackingDisplay kTrackingDisplay = {open_tracking, show_tracking, close_tracking, tracking_is_open};

void remove_icons(int) {
  pu::NotifyIcon icon;
  icon.owner = shell::main_window();
  for (uint32_t id : {pu::kBalloonIcon, pu::kTrayIcon}) {
    icon.id = id;
    pu::notify_icon(pu::IconOp::kDelete, icon);
  }
}

// A forced stop closes the box or dialog that keeps the run thread waiting.
void close_message_on_forced_stop(int) { platform::prompt::close_message_window(100, 100); }
void close_message_on_destroy() { platform::prompt::close_message_window(50, 300); }

// The main window's end closes the open box too; that is registered once a run starts, so
// that no registration depends on the order of static start-up.
void register_destroy_release(int) {
  static std::once_flag once;
  std::call_once(once, [] { shell::on_main_window_destroy(shell::Release::kPopup, close_message_on_destroy); });
}

const bool g_registered = [] {
  run::set_run_tracking_display(&kTrackingDisplay);
  run::add_hook(run::Hook::kRunStart, register_destroy_release);
  run::add_hook(run::Hook::kCloseMessage, close_message_on_forced_stop);
  run::add_hook(run::Hook::kRemoveIcons, remove_icons);
  return true;
}();

}  // namespace

}  // namespace actions::prompts::popups
