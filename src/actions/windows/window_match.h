// Naming, finding and driving other programs' windows: the match flags built from a step's
// options, the criteria text, the search over top-level windows and their children, the
// current window of the run, activation, the escalating close and the control operations
// that the keyboard and mouse actions share.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace actions::windows {

// ---- Match flags

inline constexpr uint32_t kMatchTitle = 0x0001;       // partial title, case-insensitive
inline constexpr uint32_t kMatchClass = 0x0002;
inline constexpr uint32_t kMatchId = 0x0004;          // control identifier
inline constexpr uint32_t kMatchUserData = 0x0008;
inline constexpr uint32_t kMatchHandle = 0x0010;
inline constexpr uint32_t kMatchExactTitle = 0x0020;  // whole text, case-sensitive
inline constexpr uint32_t kModeMinimizeAll = 0x0200;
inline constexpr uint32_t kModeCloseAll = 0x0400;
inline constexpr uint32_t kMatchFirst = 0x4000;       // the system's direct look-up first

uint32_t build_match_flags(std::string_view options);

// ---- Criteria

// Widths of the criteria fields.
inline constexpr size_t kCriteriaTitle = 259;
inline constexpr size_t kCriteriaClass = 63;
inline constexpr size_t kCriteriaNumber = 31;

// The "|"-separated fields of a criteria text, each present when its flag is set, in the
// order title, class, identifier, user data, handle.
struct Criteria {
  std::string title, class_name, id, user_data, handle;
};
Criteria split_criteria(uint32_t flags, std::string_view text);

// What the search reads of one window.
struct WindowFacts {
  uintptr_t handle = 0;
  std::string text;  // up to 255 characters
  std::string class_name;
  int32_t id = 0;
  int32_t user_data = 0;
};
bool window_matches(uint32_t flags, const Criteria& wanted, const WindowFacts& window);
// A wanted class ending in "*" is a prefix; both compared without regard to case.
bool class_matches(std::string_view wanted, std::string_view actual);

// ---- The desktop the search walks

// The system's windows, or in tests a model of them.
class WindowTree {
 public:
  virtual ~WindowTree() = default;
  virtual std::vector<uintptr_t> top_level() const = 0;
  virtual std::vector<uintptr_t> descendants(uintptr_t window) const = 0;
  virtual WindowFacts facts(uintptr_t window) const = 0;
  virtual uintptr_t parent(uintptr_t window) const = 0;
  virtual bool is_window(uintptr_t window) const = 0;
  virtual bool is_visible(uintptr_t window) const = 0;
  virtual uint32_t style(uintptr_t window) const = 0;
  virtual uintptr_t find_direct(const std::string* class_name, const std::string* title) const = 0;
};
const WindowTree& system_windows();

// Framed: a dialog or sizing frame. Application window: framed and visible. Top-level
// application window: an application window without a parent.
bool is_framed(uint32_t style);
bool is_app_window(uintptr_t window, const WindowTree& tree = system_windows());
bool is_top_app_window(uintptr_t window, const WindowTree& tree = system_windows());

// ---- The search

struct MatchCounts {
  int top_level = 0;
  int children = 0;
};
// The last window that matches, in enumeration order; 0 when none does. excluded: the
// program's own main window (its children never match unless by handle); parent, when a
// window, restricts child matches to its descendants. Replaces the match counts.
uintptr_t find_window(uint32_t flags, std::string_view criteria, uintptr_t excluded, uintptr_t parent,
                      const WindowTree& tree = system_windows());
MatchCounts match_counts();
void clear_match_counts();

// ---- Handles in text

// The leading decimal digits as an unsigned handle (0 when none).
uintptr_t decimal_handle(std::string_view text);
// A handle as the window actions read it: hexadecimal when the text holds "x", "h" or "#"
// ("0x1A2B", "#1A2B", "1A2Bh"), decimal otherwise.
uintptr_t parse_handle_text(std::string_view text);

// ---- Control kinds

enum class ControlKind {
  kStatic, kEdit, kMultilineEdit, kTreeview, kListview, kComboBox, kListbox, kScrollbar,
  kUnknown, kRadioButton, kCheckbox, kButton
};
ControlKind control_kind_of(std::string_view class_name, uint32_t style);
ControlKind control_kind(uintptr_t window);
std::string_view control_kind_name(ControlKind kind);

// ---- The run's window state

// Set when "Use Window" activated its window or "Maximize" ran; message steps activate the
// current window again after their dialog when it is set.
bool window_was_activated();
void set_window_was_activated(bool activated);

// ---- Working on windows

// Brings a window to the front with the keyboard focus; returns what the final SetFocus gave.
uintptr_t activate_window(uintptr_t window, bool force);
// WM_CLOSE, then ever stronger means until the window is gone; true.
bool close_window(uintptr_t window, uint32_t timeout_ms);
// From a label to the next control in tab order that is not a label (the label when none is).
uintptr_t first_non_label(uintptr_t window);
// Activates the parent, puts the cursor on the control and clicks it (an edit is selected).
void click_control(uintptr_t window);
// Items of a combo or list box (";"-separated), the text of any other window.
void set_control_text(uintptr_t window, std::string_view text);

// The window a step works on, from its options and a criteria field (unexpanded; "<data>" for
// the window actions): the current or foreground window, or the one that the field names by
// title or handle. 0, with "Unable to find window '%s'" as the step error, when there is none.
uintptr_t resolve_step_window(int slot, int index, std::string_view criteria);
uintptr_t resolve_step_window(int slot, int index);
// Down the z-order from the foreground window: the first shown application window that is
// not the program's own topmost message.
uintptr_t topmost_app_window();

// ---- Input held for a moment

// Presses (down and up) a key; the extended-key flag for Ctrl, the keys 33-46 and 91-93.
void tap_key(int virtual_key);
bool is_extended_key(int virtual_key);
// Keys and buttons held by these actions are recorded until let go, so that a run ended in
// between releases them (end-of-run clean-up and the main window's end).
void hold_key(int virtual_key);
void let_go_key(int virtual_key);
void hold_left_button();
void let_go_left_button();
void release_held_input();

// The windows that step texts and logs show.
std::string handle_text(uintptr_t window);

// The window that a step's criteria describe (IF Window Exists): text is the expanded window
// text, the match flags come from the step's options. 0 when no window matches.
uintptr_t find_step_window(int slot, int index, std::string_view text);

}  // namespace actions::windows
