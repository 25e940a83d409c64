// No desktop of windows here: every query answers "none", every action does nothing or fails.
#include "platform/window.h"

namespace platform::window {

// False here, and every other call below agrees with it: handles are 0, lists and texts empty,
// queries false, and actions either fail or do nothing.
bool available() { return false; }

// Empty lists, so a loop over the windows or a window's descendants runs zero times.
std::vector<Handle> top_level_windows() { return {}; }
std::vector<Handle> descendants(Handle) { return {}; }
// Every handle answer is 0, so a walk along siblings, children or parents ends at its first step.
Handle next_in_z_order(Handle) { return 0; }
Handle first_child(Handle) { return 0; }
Handle parent(Handle) { return 0; }
Handle foreground() { return 0; }
Handle desktop() { return 0; }
Handle top_window() { return 0; }
Handle focus() { return 0; }
Handle window_from_point(Point) { return 0; }
Handle find_direct(const std::string*, const std::string*) { return 0; }
Handle focus_of_foreground_thread() { return 0; }
Handle next_tab_item(Handle, Handle) { return 0; }

bool is_window(Handle) { return false; }
bool is_visible(Handle) { return false; }
bool is_minimized(Handle) { return false; }
bool is_maximized(Handle) { return false; }
bool is_enabled(Handle) { return false; }
uint32_t style(Handle) { return 0; }
int32_t control_id(Handle) { return 0; }
int32_t user_data(Handle) { return 0; }
std::string class_name(Handle, size_t) { return {}; }
// The text is cleared before failing, so the caller never keeps what its string held before the
// call; the other out-parameter calls below do the same.
bool text_with_timeout(Handle, size_t, uint32_t, std::string* text) {
  text->clear();
  return false;
}
std::string caption(Handle, size_t) { return {}; }
std::string whole_text(Handle) { return {}; }
Rect window_rect(Handle) { return {}; }
bool process_image(Handle, bool, std::string* path) {
  path->clear();
  return false;
}
bool button_checked(Handle, int32_t) { return false; }

// Fails without touching the start and end pointers, which then keep the values they had.
bool edit_selection(Handle, uint32_t*, uint32_t*) { return false; }
void select_all(Handle) {}
bool combo_edit_selection(Handle, uint32_t*, uint32_t*) { return false; }
// -1 lies outside every index, matching item_count and listview_count, which report no items.
int32_t combo_selected_index(Handle) { return -1; }
int32_t list_selected_index(Handle) { return -1; }
int32_t item_count(Handle, bool) { return 0; }
bool item_text(Handle, bool, int32_t, size_t, std::string* text) {
  text->clear();
  return false;
}
bool add_item(Handle, bool, std::string_view) { return false; }
int32_t listview_count(Handle) { return 0; }
bool listview_selected(Handle, int32_t) { return false; }
bool listview_text(Handle, int32_t, size_t, std::string* text) {
  text->clear();
  return false;
}

void show(Handle, Show) {}
bool move_to(Handle, int32_t, int32_t) { return false; }
bool resize(Handle, int32_t, int32_t) { return false; }
void set_topmost(Handle, bool) {}
void enable(Handle, bool) {}
void change_style(Handle, uint32_t, uint32_t) {}
void repaint_frame(Handle) {}
bool set_text(Handle, std::string_view) { return false; }
void check_button(Handle, int32_t, bool) {}
void post_set_focus(Handle) {}
bool post_command(Handle, uint32_t) { return false; }
void system_command(Handle, uint32_t, intptr_t) {}
void update(Handle) {}

bool set_foreground(Handle) { return false; }
void bring_to_top(Handle) {}
void set_active(Handle) {}
Handle set_focus(Handle) { return 0; }
bool attach_to_foreground(bool, bool) { return false; }

// Every close request is answered kHung, whatever the handle and timeout.
CloseAnswer send_close(Handle, uint32_t) { return CloseAnswer::kHung; }
bool post_close(Handle) { return false; }
bool destroy(Handle) { return false; }
bool terminate_process_of(Handle) { return false; }

bool key(int, bool, bool) { return false; }
// -1 for every character: no key code is found.
int16_t key_for_char(char) { return -1; }
bool key_is_down(int) { return false; }
void left_button(bool) {}
void set_cursor(Point) {}
Point cursor() { return {}; }

bool read_menu_bar(Handle, int, std::vector<MenuItem>* items) {
  items->clear();
  return false;
}
bool has_system_menu(Handle) { return false; }
uint32_t choose_from_popup(const std::vector<PopupItem>&, uint32_t) { return 0; }
Handle create_menu_window(const std::vector<MenuItem>&) { return 0; }
bool take_command(Handle, uint32_t*) { return false; }

namespace {
// Fault injection is the only part with state: inject_fault and take_fault go through this one
// switch, keyed by the Fault's integer value.
FaultSwitch g_faults;
}  // namespace

// Arms the fault with calls and after passed on unchanged; take_fault later asks the same switch.
void inject_fault(Fault fault, int calls, int after) { g_faults.arm(int(fault), calls, after); }
bool take_fault(Fault fault) { return g_faults.take(int(fault)); }

}  // namespace platform::window
