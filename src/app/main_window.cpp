/*
 * Creates the main window from stored geometry and supplies the callbacks the platform layer calls
 * for its commands, timers, tray clicks and destruction. create_main_window registers on_command,
 * on_timer, on_tray and on_destroy for the class before creating the window, then records its
 * handle with set_main_window. The forced-stop timer reaches stop_run by sending kCommandStop with
 * code 1, and on_destroy releases the hooks in a fixed order before posting quit.
 */
#include "app/main_window.h"

#include <algorithm>
#include <functional>
#include <vector>

#include "store/registry.h"
#include "store/settings.h"
#include "run/shell.h"
#include "base/str.h"
#include "engine/run_thread.h"

#include "run/log.h"
#include "run/run.h"
#include "platform/clock.h"
#include "platform/sync.h"
#include "platform/ui.h"
#include "script/catalogue.h"
#include "script/documents.h"
#include "vars/store.h"

namespace app {

namespace {

constexpr int kMinWindowSize = 50;
constexpr int kFileOpenSlots = 8;

// Returns true with *result set for the two handled ids; any other id returns false and leaves
// *result untouched.
bool on_command(uint32_t id, uint32_t code, intptr_t param, intptr_t* result) {
  switch (id) {
    case kCommandStop:
      // Code 1, which the forced-stop timer sends, reaches stop_run as true.
      engine::stop_run(script::current_document(), shell::main_window(), code == 1);
      *result = 0;
      return true;
    case kCommandUiWork: {
      // The run thread waits in the sending call, so the work it points to stays alive.
      const auto* work = reinterpret_cast<const std::function<int()>*>(param);
      *result = work ? (*work)() : 0;
      return true;
    }
    default:
      return false;
  }
}

void on_timer(uint32_t id) {
  if (id == shell::kTimerForcedStop) {
    // Sent rather than called, so the forced stop takes the same kCommandStop path through
    // on_command.
    platform::ui::send_command(shell::main_window(), kCommandStop, 1, 0);
    return;
  }
  handle_timer(id);
}

void on_tray(uint32_t mouse_message) {
  if (mouse_message != platform::ui::kLeftDoubleClick && mouse_message != platform::ui::kRightButtonUp)
    return;
  const std::string& path = script::document(script::current_document()).path;
  // The current document's quoted path, a separator with id 0 and empty text, then the stop entry.
  std::vector<platform::ui::MenuItem> items = {
      {kMenuScriptPath, "\"" + path + "\"", true},
      {0, "", false},
      {kCommandStop, "Stop Script", false},
  };
  platform::ui::popup_menu(shell::main_window(), items);
}

// The stored user variables go when the last main window closes and the user asked for it;
// so do the side files of large values that nothing refers to any more.
void reset_user_variables() {
  int32_t reset = settings::read_setting_number("*\\ResetUserVariables");
  if (reset != 0) {
    vars::delete_all_variables();
    run::log_line("WM_DESTROY: ResetUserVariables: " + str::num(reset));
  }
  registry::delete_unreferenced_side_files();
}

void on_destroy() {
  // Captured before terminate_run, because the document cleanup below depends on whether a run
  // existed.
  const bool had_run = engine::run_active();
  if (had_run) {
    // Popup hooks go first, then after a 50 ms pause the tracked-program hooks, and only then is
    // the run terminated.
    run_destroy_hooks(shell::Release::kPopup);
    platform::clock::sleep_ms(50);
    run_destroy_hooks(shell::Release::kTrackedProgram);
    engine::terminate_run();
  }
  run_destroy_hooks(shell::Release::kData);
  platform::sync::release_instance();
  run_destroy_hooks(shell::Release::kInput);
  run_destroy_hooks(shell::Release::kDrawing);
  // Slots 1 to 8; only settings that exist are deleted.
  for (int n = 1; n <= kFileOpenSlots; ++n) {
    std::string name = "SOFTWARE\\Zelko\\FileOpenFromExternal_" + str::num(n);
    if (settings::setting_exists(name)) settings::delete_setting(name);
  }
  run_destroy_hooks(shell::Release::kWindows);
  // A count of 1 or less means this window is the last main window.
  if (platform::ui::count_windows(shell::kMainClass) <= 1) reset_user_variables();
  // Where a run thread cannot be ended from outside it may still be reading its step; the
  // process ends right after, so its documents stay.
  if (!had_run) {
    script::free_all_documents();
    catalogue::unload_catalogue();
  }
  mark_main_window_destroyed();
  platform::ui::post_quit(0);
}

}  // namespace

WindowRect window_geometry(const WindowRect& stored, int screen_width, int screen_height) {
  // Stored geometry is kept only when both sides are at least 50. Otherwise, on a 1920x1200 screen
  // w=1280, h=1024 and height over 1024 gives {100,100,1080,824}; on 1366x768 it gives
  // {50,50,1266,668}.
  if (stored.height != 0 && stored.width >= kMinWindowSize && stored.height >= kMinWindowSize)
    return stored;
  int w = std::min(screen_width, 1280);
  int h = std::min(screen_height, 1024);
  if (screen_height > 1024) return {100, 100, w - 200, h - 200};
  return {50, 50, w - 100, h - 100};
}

uintptr_t create_main_window() {
  platform::ui::WindowProcs procs;
  procs.command = on_command;
  procs.timer = on_timer;
  procs.tray = on_tray;
  procs.destroy = on_destroy;
  platform::ui::register_main_class(shell::kMainClass, procs);

  WindowRect stored = {settings::read_setting_number("*\\window_left"),
                       settings::read_setting_number("*\\window_top"),
                       settings::read_setting_number("*\\window_width"),
                       settings::read_setting_number("*\\window_height")};
  platform::ui::Size screen = platform::ui::screen_size();
  WindowRect r = window_geometry(stored, screen.width, screen.height);
  uintptr_t window = platform::ui::create_main_window(shell::kMainClass, shell::kMainTitle,
                                                      {r.left, r.top, r.width, r.height});
  set_main_window(window);
  return window;
}

}  // namespace app
