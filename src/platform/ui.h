// The user-interface thread: the program's main window, its message loop and timers, the
// blocking hand-over of work from other threads, the notification-area icon and its menu,
// and the search of top-level windows.
//
// On Windows this is a real (hidden) window with its window procedure. Elsewhere the main
// window is an event loop of our own with the same commands, timers (ids and periods) and
// blocking hand-over; SIGINT and SIGTERM post the stop command 1032; there is no tray.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform::ui {

// What the main window hands to the program. command returns false for a command it does
// not take (the default procedure gets it).
struct WindowProcs {
  bool (*command)(uint32_t id, uint32_t code, intptr_t param, intptr_t* result) = nullptr;
  void (*timer)(uint32_t id) = nullptr;
  void (*tray)(uint32_t mouse_message) = nullptr;
  void (*destroy)() = nullptr;
};

// The notification-area callback message and the mouse messages it carries.
inline constexpr uint32_t kTrayCallback = 38770;
inline constexpr uint32_t kLeftDoubleClick = 0x0203;
inline constexpr uint32_t kRightButtonUp = 0x0205;

// The stop command that SIGINT and SIGTERM post where there are signals.
inline constexpr uint32_t kStopCommand = 1032;

// COM, the Escape key's state read once, the common controls (all classes).
void initialise();
// COM released.
void finish();

struct Rect {
  int left = 0, top = 0, width = 0, height = 0;
};
struct Size {
  int width = 0, height = 0;
};
Size screen_size();

bool register_main_class(std::string_view class_name, const WindowProcs& procs);
// Creates the main window hidden; 0 on failure.
uintptr_t create_main_window(std::string_view class_name, std::string_view title, const Rect& where);
void show_window(uintptr_t window, bool maximized, int show_code);
// Asks the window to close (queued); the main window's destroy procedure runs on its thread.
void close_window(uintptr_t window);

// Runs the message loop until post_quit; returns the quit code.
int run_message_loop();
void post_quit(int code);
// Modeless windows whose keyboard navigation the loop serves (Tab, Enter).
void add_dialog_window(uintptr_t window);
void remove_dialog_window(uintptr_t window);

// Repeating timer on the window, re-armed by a second call with the same id.
bool set_timer(uintptr_t window, uint32_t id, uint32_t ms);
void kill_timer(uintptr_t window, uint32_t id);

// Sends the window a command and blocks until its procedure has returned the result (run on
// the window's thread; a call from that thread runs it at once). 0 when the window is gone.
intptr_t send_command(uintptr_t window, uint32_t id, uint32_t code, intptr_t param);
// Queues a command without waiting.
bool post_command(uintptr_t window, uint32_t id, uint32_t code, intptr_t param);

// Top-level windows whose class name equals class_name exactly.
int count_windows(std::string_view class_name);
// Depth first over top-level windows and their children: the first whose class and text
// (each compared on its first 31 characters) equal the given ones; empty matches anything.
uintptr_t find_window(std::string_view class_name, std::string_view title);
uintptr_t first_child(uintptr_t window);
uintptr_t dialog_item(uintptr_t window, int id);

// Notification-area icon with the callback message kTrayCallback to the window.
bool tray_add(uintptr_t window, uint32_t id, std::string_view tip);
bool tray_remove(uintptr_t window, uint32_t id);

struct MenuItem {
  uint32_t id = 0;  // 0 with empty text: a separator
  std::string text;
  bool grayed = false;
};
// A popup menu at the cursor after bringing the window to the foreground; the chosen item
// reaches the window as a command.
void popup_menu(uintptr_t window, const std::vector<MenuItem>& items);

}  // namespace platform::ui
