// Other programs' windows: enumeration in z-order, what a window is (class, text, identifier,
// user data, style, rectangle, process), what can be done to it (show states, placement,
// styles, texts, list items, activation, closing), the input the window actions send
// (keys, the left mouse button, the cursor), menus, and the popup menu at the cursor.
//
// Handles are the system's window handles as integers; 0 is none. Where there is no desktop
// of windows (available() is false) every query answers "none" and every action fails or does
// nothing; callers report that as the step's error.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/fault_switch.h"

namespace platform::window {

using Handle = uintptr_t;

bool available();

struct Rect {
  int32_t left = 0, top = 0, right = 0, bottom = 0;
};
struct Point {
  int32_t x = 0, y = 0;
};

// Style bits the window actions test and change (the system's values).
inline constexpr uint32_t kStyleChild = 0x40000000;
inline constexpr uint32_t kStyleVisible = 0x10000000;
inline constexpr uint32_t kStyleCaption = 0x00C00000;
inline constexpr uint32_t kStyleDialogFrame = 0x00400000;
inline constexpr uint32_t kStyleSystemMenu = 0x00080000;
inline constexpr uint32_t kStyleThickFrame = 0x00040000;
inline constexpr uint32_t kStyleMinimizeBox = 0x00020000;
inline constexpr uint32_t kStyleMaximizeBox = 0x00010000;

// ---- Enumeration

// Top-level windows in the system's (z) order.
std::vector<Handle> top_level_windows();
// Every descendant of a window (children, their children ...) in the system's order.
std::vector<Handle> descendants(Handle window);
Handle next_in_z_order(Handle window);  // the next sibling below, 0 at the bottom
Handle first_child(Handle window);
Handle parent(Handle window);            // parent or owner, as the system's GetParent answers
Handle foreground();
Handle desktop();
Handle top_window();                     // the top child of the desktop
Handle focus();                          // the focus window of the calling thread
Handle window_from_point(Point at);
// The system's direct look-up by exact class and/or title (nullptr: any).
Handle find_direct(const std::string* class_name, const std::string* title);
// The window with the keyboard focus in the foreground window's thread.
Handle focus_of_foreground_thread();
// The next control in tab order after `control` inside `dialog`.
Handle next_tab_item(Handle dialog, Handle control);

// ---- What a window is

bool is_window(Handle window);
bool is_visible(Handle window);    // the window and all its ancestors are shown
bool is_minimized(Handle window);
bool is_maximized(Handle window);
bool is_enabled(Handle window);
uint32_t style(Handle window);
int32_t control_id(Handle window);
int32_t user_data(Handle window);
std::string class_name(Handle window, size_t max_chars);
// WM_GETTEXT with a time-out, so that a hung window cannot stall the caller; false when the
// window did not answer in time.
bool text_with_timeout(Handle window, size_t max_chars, uint32_t timeout_ms, std::string* text);
// The system's GetWindowText (the caption as the system keeps it).
std::string caption(Handle window, size_t max_chars);
// The whole text: its length asked first, then read at once.
std::string whole_text(Handle window);
Rect window_rect(Handle window);
// The executable of the window's process: its full path, or with base_name only its file name.
bool process_image(Handle window, bool base_name, std::string* path);
bool button_checked(Handle dialog, int32_t id);

// ---- Controls

// Edit controls: the selected span and selecting all.
bool edit_selection(Handle edit, uint32_t* start, uint32_t* end);
void select_all(Handle edit);
// Combo boxes: the selection inside the edit part, the selected item, the items.
bool combo_edit_selection(Handle combo, uint32_t* start, uint32_t* end);
int32_t combo_selected_index(Handle combo);
int32_t list_selected_index(Handle list);
int32_t item_count(Handle list_or_combo, bool combo);
// An item's text (read whole, then cut at max_chars); false when there is no such item.
bool item_text(Handle list_or_combo, bool combo, int32_t index, size_t max_chars, std::string* text);
bool add_item(Handle list_or_combo, bool combo, std::string_view text);
// List views: item count, selection state and item text (read safely from another process).
int32_t listview_count(Handle listview);
bool listview_selected(Handle listview, int32_t index);
bool listview_text(Handle listview, int32_t index, size_t max_chars, std::string* text);

// ---- Changing windows

enum class Show { kShow, kHide, kMinimize, kMaximize, kRestore };
void show(Handle window, Show how);
// False when the system refused.
bool move_to(Handle window, int32_t x, int32_t y);            // no size, z-order or activation change
bool resize(Handle window, int32_t width, int32_t height);    // no move, z-order or activation change
void set_topmost(Handle window, bool topmost);
void enable(Handle window, bool enabled);
void change_style(Handle window, uint32_t add, uint32_t remove);
// Erase, update, paint and re-frame a window after a style change, then give it the focus.
void repaint_frame(Handle window);
bool set_text(Handle window, std::string_view text);  // WM_SETTEXT
void check_button(Handle dialog, int32_t id, bool checked);
void post_set_focus(Handle window);
bool post_command(Handle window, uint32_t id);
// A system command (WM_SYSCOMMAND); the argument is the message's second parameter.
void system_command(Handle window, uint32_t command, intptr_t argument);
void update(Handle window);

inline constexpr uint32_t kSysMaximize = 0xF030, kSysMinimize = 0xF020, kSysRestore = 0xF120;
inline constexpr uint32_t kSysMove = 0xF010, kSysClose = 0xF060, kSysSize = 0xF000;
inline constexpr uint32_t kSysHotKey = 0xF150;

// ---- Activation primitives

bool set_foreground(Handle window);
void bring_to_top(Handle window);
void set_active(Handle window);
Handle set_focus(Handle window);  // the window that had the focus, 0 on failure
// Joins (or parts) the input of this thread and the foreground window's thread; this_first
// picks the direction. False when the system refused.
bool attach_to_foreground(bool attach, bool this_first);

// ---- Closing

// WM_CLOSE sent with a time-out. kHung: the window did not answer; kBusy: the window took the
// message but had not returned when the time ran out (a prompt of its own, for instance).
enum class CloseAnswer { kClosed, kBusy, kHung };
CloseAnswer send_close(Handle window, uint32_t timeout_ms);
bool post_close(Handle window);
bool destroy(Handle window);
// Ends the window's process (exit code 0).
bool terminate_process_of(Handle window);

// ---- Input

// A key by virtual-key code: down or up, with its scan code and the extended-key flag. False
// when the input was not sent.
bool key(int virtual_key, bool up, bool extended);
// VkKeyScanA: the key in the low byte, the shift state in the high byte; -1 when none.
int16_t key_for_char(char c);
// Whether the system sees the key (or mouse button, by its virtual-key code) held down now.
bool key_is_down(int virtual_key);
void left_button(bool down);
void set_cursor(Point at);
Point cursor();

// ---- Menus

struct MenuItem {
  std::string text;  // as the menu shows it (empty for a separator)
  uint32_t id = 0;
  bool separator = false;
  bool submenu = false;
  bool checked = false;
  std::vector<MenuItem> items;  // a submenu's items
};
// The menu bar of a window, down to max_depth levels. False when the window has no menu or it
// cannot be read from this process.
bool read_menu_bar(Handle window, int max_depth, std::vector<MenuItem>* items);
bool has_system_menu(Handle window);

// The popup menu at the mouse cursor, owned by a hidden window of our own (class
// "OrlenMenuHandler"); returns the chosen item's id, 0 when none was chosen.
struct PopupItem {
  std::string text;  // empty: a separator
  uint32_t id = 0;
};
uint32_t choose_from_popup(const std::vector<PopupItem>& items, uint32_t settle_ms);

// A hidden window of our own with a menu bar (0 on failure), destroyed on the same thread;
// the commands its menu receives are taken from its queue without waiting.
Handle create_menu_window(const std::vector<MenuItem>& bar);
bool take_command(Handle window, uint32_t* id);

// ---- Test seam

// Makes calls of one kind fail as the system would. kFind: looking windows up
// (top_level_windows, descendants, find_direct, window_from_point, focus_of_foreground_thread,
// is_window) finds none; kMessage: a sent or posted message (texts, closing, commands, control
// messages) gets no answer; kActivate: set_foreground, bring_to_top, set_active, set_focus and
// attach_to_foreground are refused; kPlace: show, move_to, resize, set_topmost, enable and
// change_style are refused; kText: reading a window's text (text_with_timeout, caption,
// whole_text) reads nothing; kInput: key, left_button, set_cursor and every sender of
// platform/input.h send nothing. Counting as for platform::fs::inject_fault: the next `after`
// calls of the kind go through, then `calls` fail (kUntilWithdrawn: until withdrawn); kNone
// withdraws every kind. One atomic read per call when unused.
enum class Fault { kNone, kFind, kMessage, kActivate, kPlace, kText, kInput };
void inject_fault(Fault fault, int calls = 1, int after = 0);
// True when a test asked this call of the kind to fail (for platform/input.h).
bool take_fault(Fault fault);

}  // namespace platform::window
