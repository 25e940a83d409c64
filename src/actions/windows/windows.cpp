// The window actions (family 3): "Use Window" in all its ways, and the actions on the window a
// step names: its text, its facts, its place, size, show state and style, its controls, and
// closing it; "Minimize all Windows" and "Close all Windows".
#include <algorithm>
#include <cmath>
#include <string>

#include "actions/screen/screen.h"
#include "actions/windows/window_match.h"
#include "actions/windows/windows.h"
#include "store/settings.h"
#include "run/shell.h"
#include "base/str.h"

#include "run/log.h"
#include "run/run.h"
#include "engine/timeout.h"
#include "platform/clipboard.h"
#include "platform/clock.h"
#include "platform/window.h"
#include "script/documents.h"
#include "vars/expand.h"

namespace actions::windows {

namespace {

namespace pw = platform::window;

using Ctx = engine::StepCall;

// Declared ahead so that the action tables below can name them.
int use_window(const Ctx&);
int minimize_all(const Ctx&);
int close_all(const Ctx&);
int set_style(const Ctx&, uintptr_t);
int get_text(const Ctx&, uintptr_t);
int set_text(const Ctx&, uintptr_t);
int get_info(const Ctx&, uintptr_t);
int press(const Ctx&, uintptr_t);
int child_action(const Ctx&, uintptr_t);
int move(const Ctx&, uintptr_t);
int resize(const Ctx&, uintptr_t);
int maximize(const Ctx&, uintptr_t);
int restore(const Ctx&, uintptr_t);
int minimize(const Ctx&, uintptr_t);
int close(const Ctx&, uintptr_t);

// Both the "all Windows" phrase and the verb must appear in the step's name.
bool names_all_windows(const Ctx& c, std::string_view verb) { return c.named("all Windows") && c.named(verb); }

// Actions that need no window of their own, by the first test the step passes.
struct WholeDesktopAction {
  bool (*picks)(const Ctx&);
  int (*run)(const Ctx&);
};
// The first entry whose test holds runs, so "Use" and "Activ" are tested before the all-windows
// actions.
constexpr WholeDesktopAction kDesktopActions[] = {
    {[](const Ctx& c) { return c.named("Use") || c.named("Activ"); }, use_window},
    {[](const Ctx& c) { return names_all_windows(c, "Minimize"); }, minimize_all},
    {[](const Ctx& c) { return names_all_windows(c, "Close"); }, close_all},
};

// Actions on the step's window, by the first test the step passes.
struct WindowAction {
  bool (*picks)(const Ctx&);
  int (*run)(const Ctx&, uintptr_t);
};
// Order matters because the tests are substrings: "Get Text" and "Get Window Info" with a Text
// option come before the general "Get ... Info"; "Set Window Style" comes before "Set Text"; and
// "Close" is tested last.
constexpr WindowAction kWindowActions[] = {
    {[](const Ctx& c) { return c.named("Set Window Style"); }, set_style},
    {[](const Ctx& c) { return c.named("Get Text") || (c.named("Get Window Info") && c.has("Text")); }, get_text},
    {[](const Ctx& c) { return c.named("Set Text"); }, set_text},
    {[](const Ctx& c) { return c.named("Get ") && c.named("Info"); }, get_info},
    {[](const Ctx& c) { return c.named("Press"); }, press},
    {[](const Ctx& c) { return c.named("Child"); }, child_action},
    {[](const Ctx& c) { return c.named("Move"); }, move},
    {[](const Ctx& c) { return c.named("Resize"); }, resize},
    {[](const Ctx& c) { return c.named("Maximize"); }, maximize},
    {[](const Ctx& c) { return c.named("Restore"); }, restore},
    {[](const Ctx& c) { return c.named("Minimize"); }, minimize},
    {[](const Ctx& c) { return c.named("Close"); }, close},
};

// The limits on copied text, on an edit selection and on the combined list-view items.
constexpr size_t kCopyLimit = 0xFFC00;
constexpr size_t kSelectionLimit = 0xFFF00;
constexpr size_t kListviewLimit = 0xFFBFF;
constexpr size_t kComboEditWidth = 255;
constexpr size_t kItemWidth = 511;
constexpr size_t kListviewItemWidth = 255;
constexpr size_t kClassWidth = 255;
constexpr uint32_t kTextTimeout = 250;
constexpr uint32_t kClipboardWait = 500;
// Caps the number of z-order steps read from the step's text.
constexpr int kMaxZSteps = 10000;
// The cursor glides to a control in 20 steps of 25 ms, about half a second.
constexpr int kMoveSteps = 20;
constexpr uint32_t kMoveStepPause = 25;
// Ctrl and C, pressed together to copy a selection.
constexpr int kControlKey = 17, kCopyKey = 'C';

using engine::fail;

int not_found(std::string_view text) { return fail(str::cat({"Unable to find window '", text, "'"})); }

void log_at_level_2(const std::string& line) {
  if (run::log_level() >= 2) run::log_line(line);
}

void trace(char tag) {
  log_at_level_2(str::cat({"    TRACE [", std::string_view(&tag, 1), "]: ", str::unum(platform::clock::tick_count())}));
}

// ---- "Use Window"

bool inside(const pw::Rect& r, pw::Point p) { return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom; }

// Computed in 64 bits, because the product of two large 32-bit sides could overflow.
int64_t area(const pw::Rect& r) { return int64_t(r.right - r.left) * int64_t(r.bottom - r.top); }

// The child-level window at a point: the smallest of the window the system finds there and
// its following visible siblings that hold the point (a group box covers its buttons).
uintptr_t child_at(pw::Point p) {
  // Starts from the window the system finds at the point, then moves along the following windows
  // in z-order. Any visible one that holds the point and is strictly smaller takes its place: a
  // 200x100 group box gives way to an 80x20 button inside it.
  uintptr_t best = pw::window_from_point(p);
  if (!best) return 0;
  int64_t best_area = area(pw::window_rect(best));
  for (uintptr_t w = pw::next_in_z_order(best); w; w = pw::next_in_z_order(w)) {
    if (!pw::is_visible(w)) continue;
    pw::Rect r = pw::window_rect(w);
    if (!inside(r, p) || area(r) >= best_area) continue;
    best = w;
    best_area = area(r);
  }
  return best;
}

uintptr_t top_level_at(pw::Point p) {
  // The first top-level application window down the z-order that holds the point; the desktop when
  // none does.
  for (uintptr_t w = pw::foreground(); w; w = pw::next_in_z_order(w)) {
    if (!is_app_window(w) || pw::parent(w)) continue;
    if (inside(pw::window_rect(w), p)) return w;
  }
  return pw::desktop();
}

pw::Point point_of(const Ctx& c, std::string_view text, uintptr_t parent) {
  // Without " X", the cursor position is used. "100,200" gives (100,200), and a text without a
  // comma gives y 0. With "Parent-Relative" and a parent at (50,40), "10,20" gives (60,60).
  if (!c.has(" X")) return pw::cursor();
  size_t comma = text.find(',');
  pw::Point p{str::leading_number(text.substr(0, comma)),
              comma == std::string_view::npos ? 0 : str::leading_number(text.substr(comma + 1))};
  if (c.has("Parent-Relative")) {
    pw::Rect base = pw::window_rect(pw::is_window(parent) ? parent : run::current_window());
    p.x += base.left;
    p.y += base.top;
  }
  return p;
}

uintptr_t next_top_app_window(uintptr_t w) {
  while (w && !is_top_app_window(w)) w = pw::next_in_z_order(w);
  return w;
}

uintptr_t z_order_window(std::string_view text) {
  uintptr_t w = next_top_app_window(pw::foreground());
  // "0", a negative number or a text without a number picks the first top-level application window
  // from the foreground; "2" picks the third.
  int n = std::clamp(str::leading_number(text), 0, kMaxZSteps);
  for (int i = 0; i < n && w; ++i) w = next_top_app_window(pw::next_in_z_order(w));
  return w;
}

// The window under the centre of the picture that the screen search finds; 0 when none.
uintptr_t window_of_image(const Ctx& c, bool* unavailable) {
  screen::ScreenMatch found;
  screen::Search result = screen::search_screen_for_step(c, &found);
  *unavailable = result == screen::Search::kUnavailable;
  if (result != screen::Search::kFound) return 0;
  // The window that shows the picture: the innermost one under its middle.
  return child_at({found.x + found.width / 2, found.y + found.height / 2});
}

uintptr_t window_by_way(const Ctx& c, std::string_view text, uintptr_t parent, bool* unavailable) {
  // The ways are tried in this order; only the final criteria search fills the match counts that
  // the ambiguity check reads.
  if (c.has("Image")) return window_of_image(c, unavailable);
  if (c.has(" X") || c.has("Mouse")) {
    pw::Point p = point_of(c, text, parent);
    return c.has("Child") ? child_at(p) : top_level_at(p);
  }
  if (c.has("Z-")) return z_order_window(text);
  if (c.has("Top ")) return topmost_app_window();
  if (c.has("Focus")) return pw::focus_of_foreground_thread();
  return find_window(build_match_flags(c.step.options), text, shell::main_window(), parent);
}

bool checks_ambiguity(const Ctx& c) {
  // The check runs only when the setting is nonzero, the on-fail action does not contain "Ignore"
  // and the step lacks "First".
  return settings::read_setting_number("*\\MultipleWindowError") && !str::icontains(c.step.onfail, "Ignore") &&
         !c.has("First");
}

int ambiguity(const Ctx& c) {
  if (!checks_ambiguity(c)) return run::kSuccess;
  MatchCounts counts = match_counts();
  // Children are counted only when no top-level window matched: 0 top-level windows and 3 children
  // fail with "There are 3 child windows...".
  if (counts.top_level > 1)
    return fail(str::cat({"There are ", str::num(counts.top_level), " top-level windows that match the search criteria"}));
  if (counts.top_level == 0 && counts.children > 1)
    return fail(str::cat({"There are ", str::num(counts.children), " child windows that match the search criteria"}));
  return run::kSuccess;
}

void activate_found(const Ctx& c, uintptr_t w) {
  trace('A');
  ControlKind kind = control_kind(w);
  // A checkbox or radio button is not activated itself; its parent dialog is activated instead.
  uintptr_t target = (kind == ControlKind::kCheckbox || kind == ControlKind::kRadioButton) ? pw::parent(w) : w;
  activate_window(target, c.has("Force"));
  trace('B');
  set_window_was_activated(true);
}

int use_window(const Ctx& c) {
  // The fifth value is expanded and read as a decimal parent handle; 0, or a handle that is not a
  // window, restricts nothing.
  uintptr_t parent = decimal_handle(c.expand(c.step.value[4]));
  std::string text = c.expand(c.step.text);
  // Criteria options with an empty text fail at once rather than searching for nothing.
  if (text.empty() && (c.has("Title") || c.has("Class") || c.has("ID") || c.has("Userdata") || c.has("HWND")))
    return fail("Missing window information");
  // Only the criteria search counts matches; the other ways leave none to check.
  clear_match_counts();
  bool unavailable = false;
  uintptr_t w = window_by_way(c, text, parent, &unavailable);
  if (unavailable) return run::kFailure;
  // The variable gets the handle text and the current window is set even when nothing was found,
  // before the not-found failure below.
  if (c.save(handle_text(w)) == run::kStop) return run::kStop;
  run::set_current_window(w);
  if (!w) return not_found(text);
  // Ambiguity is judged only after a window was found.
  if (ambiguity(c) == run::kFailure) return run::kFailure;
  if (c.has("Activ") || c.has("Force")) activate_found(c, w);
  return run::kSuccess;
}

// ---- "all Windows"

int minimize_all(const Ctx&) {
  for (uintptr_t w : pw::top_level_windows()) {
    uint32_t style = pw::style(w);
    // Only framed windows that are visible by both tests and not yet minimized are minimized.
    if (!is_framed(style) || !pw::is_visible(w) || !(style & pw::kStyleVisible) || pw::is_minimized(w)) continue;
    pw::show(w, pw::Show::kMinimize);
  }
  return run::kSuccess;
}

int close_all(const Ctx&) {
  constexpr uint32_t kEachTimeout = 250;
  uintptr_t own = shell::main_window();
  uintptr_t desktop = pw::desktop();
  for (uintptr_t w : pw::top_level_windows()) {
    // The desktop, the program's own main window, unframed, invisible and parented windows are
    // skipped; each other window gets the full close escalation with a 250 ms wait.
    if (w == desktop || w == own || !is_framed(pw::style(w)) || !pw::is_visible(w) || pw::parent(w)) continue;
    close_window(w, kEachTimeout);
  }
  // The program's own main window gets only a close request, and only after every other window.
  if (own) pw::send_close(own, kEachTimeout);
  return run::kSuccess;
}

// ---- "Set Window Style"

struct StyleChange {
  std::string_view name;
  void (*apply)(uintptr_t);
};
// Names are compared whole, so "Always on Top" never matches "Not Always on Top". The paired
// entries pass the same style bit in opposite places of change_style.
constexpr StyleChange kStyles[] = {
    {"Always on Top", [](uintptr_t w) { pw::set_topmost(w, true); }},
    {"Not Always on Top", [](uintptr_t w) { pw::set_topmost(w, false); }},
    {"Visible", [](uintptr_t w) { pw::show(w, pw::Show::kShow); }},
    {"Hidden", [](uintptr_t w) { pw::show(w, pw::Show::kHide); }},
    {"Disabled", [](uintptr_t w) { pw::enable(w, false); }},
    {"Enabled", [](uintptr_t w) { pw::enable(w, true); }},
    {"Caption", [](uintptr_t w) { pw::change_style(w, pw::kStyleCaption, 0); }},
    {"Not Resizable", [](uintptr_t w) { pw::change_style(w, pw::kStyleDialogFrame, pw::kStyleThickFrame); }},
    {"Resizable", [](uintptr_t w) { pw::change_style(w, pw::kStyleThickFrame, 0); }},
    {"Without Maximize Button", [](uintptr_t w) { pw::change_style(w, 0, pw::kStyleMaximizeBox); }},
    {"Maximize Button", [](uintptr_t w) { pw::change_style(w, pw::kStyleMaximizeBox, 0); }},
    {"Without Minimize Button", [](uintptr_t w) { pw::change_style(w, 0, pw::kStyleMinimizeBox); }},
    {"Minimize Button", [](uintptr_t w) { pw::change_style(w, pw::kStyleMinimizeBox, 0); }},
};

// An unknown style name changes nothing, yet the frame is still repainted and the step succeeds.
int set_style(const Ctx& c, uintptr_t w) {
  std::string wanted = c.expand(c.step.value[0]);
  for (const StyleChange& s : kStyles) {
    if (!str::iequals(wanted, s.name)) continue;
    s.apply(w);
    break;
  }
  pw::repaint_frame(w);
  return run::kSuccess;
}

// ---- Texts

std::string timed_text(uintptr_t w, size_t width = kCopyLimit) {
  std::string text;
  pw::text_with_timeout(w, width, kTextTimeout, &text);
  return text;
}

std::string edit_selection(uintptr_t w) {
  uint32_t start = 0, end = 0;
  // The text is read up to the selection's end and then cut: start 3 and end 8 read 8 characters
  // and return the 5 from index 3. A failed read or an empty selection gives empty text.
  if (!pw::edit_selection(w, &start, &end) || end <= start) return {};
  std::string text = timed_text(w, size_t(end));
  if (start >= text.size()) return {};
  return text.substr(start, std::min<size_t>(end - start, kSelectionLimit));
}

std::string selected_item(uintptr_t w, bool combo) {
  int32_t at = combo ? pw::combo_selected_index(w) : pw::list_selected_index(w);
  std::string text;
  pw::item_text(w, combo, at, kCopyLimit, &text);
  return text;
}

std::string combo_selection(uintptr_t w) {
  uint32_t start = 0, end = 0;
  // When the edit part has an empty selection, its text is used if it has any; otherwise the
  // selected list item is used.
  pw::combo_edit_selection(w, &start, &end);
  if (start == end) {
    std::string edit = timed_text(w, kComboEditWidth);
    if (!edit.empty()) return edit;
  }
  return selected_item(w, true);
}

std::string listview_selection(uintptr_t w) {
  int32_t total = pw::listview_count(w), selected = 0;
  // The selected items are counted first only for the log line.
  for (int32_t i = 0; i < total; ++i) selected += pw::listview_selected(w, i);
  log_at_level_2(str::cat({"    ListView Total Items: ", str::num(total), ", Selected Items: ", str::num(selected)}));
  std::string out;
  // Items are joined without separators; the loop stops once the text passes the limit, or at the
  // first item that fails to read.
  for (int32_t i = 0; i < total && out.size() <= kListviewLimit; ++i) {
    if (!pw::listview_selected(w, i)) continue;
    log_at_level_2(str::cat({"    Retrieving selected ListView item #", str::num(i + 1)}));
    std::string item;
    if (!pw::listview_text(w, i, kListviewItemWidth, &item)) {
      log_at_level_2("    FAILURE during listview read item!");
      break;
    }
    out += item;
  }
  return out;
}

// The selection of any other control, copied through the clipboard (whose text is kept).
std::string selection_by_clipboard() {
  // The clipboard is cleared so that stale text cannot pass for the copy. Ctrl+C then goes to
  // whatever has the focus, the copy gets 500 ms to arrive, and the saved text is put back.
  std::string saved, copied;
  platform::clipboard::get_text(&saved);
  platform::clipboard::clear();
  hold_key(kControlKey);
  tap_key(kCopyKey);
  let_go_key(kControlKey);
  platform::clock::sleep_ms(kClipboardWait);
  platform::clipboard::get_text(&copied);
  platform::clipboard::set_text(saved);
  return copied;
}

std::string selected_text(uintptr_t w) {
  // Buttons and labels give their whole text; a treeview gives empty text; unknown kinds fall back
  // to the clipboard copy.
  switch (control_kind(w)) {
    case ControlKind::kStatic:
    case ControlKind::kRadioButton:
    case ControlKind::kCheckbox:
    case ControlKind::kButton:
      return timed_text(w);
    case ControlKind::kEdit:
    case ControlKind::kMultilineEdit:
      return edit_selection(w);
    case ControlKind::kComboBox:
      return combo_selection(w);
    case ControlKind::kListbox:
      return selected_item(w, false);
    case ControlKind::kTreeview:
      return {};
    case ControlKind::kListview:
      return listview_selection(w);
    default:
      return selection_by_clipboard();
  }
}

std::string all_items(uintptr_t w, bool combo) {
  std::string out;
  int32_t n = pw::item_count(w, combo);
  // Each item is followed by CRLF; the loop stops once the text reaches the limit, and the excess
  // is cut off.
  for (int32_t i = 0; i < n && out.size() < kCopyLimit; ++i) {
    std::string item;
    pw::item_text(w, combo, i, kItemWidth, &item);
    out += item;
    out += "\r\n";
  }
  if (out.size() > kCopyLimit) out.resize(kCopyLimit);
  return out;
}

std::string control_text(const Ctx& c, uintptr_t w) {
  if (c.has("selected")) return selected_text(w);
  ControlKind kind = control_kind(w);
  if (kind == ControlKind::kComboBox || kind == ControlKind::kListbox) return all_items(w, kind == ControlKind::kComboBox);
  return timed_text(w);
}

std::string window_text(const Ctx& c, uintptr_t w) {
  // Tested in this order: "Control" or the "Get Window Info" name, then "interactive", then
  // "GetWindowText", and otherwise the window's whole text.
  if (c.has("Control") || c.named("Get Window Info")) return control_text(c, w);
  if (c.has("interactive")) return timed_text(w);
  if (c.has("GetWindowText")) return pw::caption(w, kCopyLimit);
  return pw::whole_text(w);
}

int get_text(const Ctx& c, uintptr_t w) { return c.save(window_text(c, w)); }

int set_text(const Ctx& c, uintptr_t w) {
  // With "No Variable Expansion", the step's text is used as written.
  std::string text = c.has("No Variable Expansion") ? std::string(c.step.text) : c.expand(c.step.text);
  set_control_text(w, text);
  return run::kSuccess;
}

// ---- "Get Window Info"

std::string process_of(const Ctx& c, uintptr_t w) {
  std::string path;
  // "Base" asks for the base name. "Path" without "Base" keeps the folder with its trailing
  // backslash, so "C:\App\x.exe" gives "C:\App\"; a path without a backslash becomes empty.
  bool base = c.has("Base");
  pw::process_image(w, base, &path);
  if (!base && c.has("Path")) {
    size_t slash = path.rfind('\\');
    path = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
  }
  return path;
}

struct InfoKind {
  std::string_view option;
  std::string (*value)(const Ctx&, uintptr_t);
};
// get_info uses only the first entry, in this order, whose option the step has.
constexpr InfoKind kInfo[] = {
    {"Width", [](const Ctx&, uintptr_t w) { auto r = pw::window_rect(w); return str::num(r.right - r.left); }},
    {"Height", [](const Ctx&, uintptr_t w) { auto r = pw::window_rect(w); return str::num(r.bottom - r.top); }},
    {"Left Coor", [](const Ctx&, uintptr_t w) { return str::num(pw::window_rect(w).left); }},
    {"Right Coor", [](const Ctx&, uintptr_t w) { return str::num(pw::window_rect(w).right); }},
    {"Bottom Coor", [](const Ctx&, uintptr_t w) { return str::num(pw::window_rect(w).bottom); }},
    {"Top Coor", [](const Ctx&, uintptr_t w) { return str::num(pw::window_rect(w).top); }},
    {"Style", [](const Ctx&, uintptr_t w) { return str::unum(pw::style(w)); }},
    {"Visible", [](const Ctx&, uintptr_t w) { return str::num(pw::is_visible(w)); }},
    {"Minimized", [](const Ctx&, uintptr_t w) { return str::num(pw::is_minimized(w)); }},
    {"Maximized", [](const Ctx&, uintptr_t w) { return str::num(pw::is_maximized(w)); }},
    {"Checked", [](const Ctx&, uintptr_t w) { return str::num(pw::button_checked(pw::parent(w), pw::control_id(w))); }},
    {"Enabled", [](const Ctx&, uintptr_t w) { return str::num(pw::is_enabled(w)); }},
    {"Control ID", [](const Ctx&, uintptr_t w) { return str::num(pw::control_id(w)); }},
    {"Class", [](const Ctx&, uintptr_t w) { return pw::class_name(w, kClassWidth); }},
    {"Process", process_of},
    {"Control Type", [](const Ctx&, uintptr_t w) { return std::string(control_kind_name(control_kind(w))); }},
};

int get_info(const Ctx& c, uintptr_t w) {
  for (const InfoKind& k : kInfo) {
    if (!c.has(k.option)) continue;
    std::string value = k.value(c, w);
    // An empty value, such as an empty class or a process path that could not be read, fails the
    // step instead of saving empty text.
    if (value.empty()) return fail(str::cat({"No ", k.option, " found for window ", handle_text(w)}));
    return c.save(value);
  }
  return fail("No window information named in the options");
}

// ---- Controls

void move_cursor_to_centre(uintptr_t w) {
  pw::Rect r = pw::window_rect(w);
  pw::Point target{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
  pw::Point at = pw::cursor();
  // Integer steps leave a remainder that the final jump absorbs: from (0,0) to (105,45), dx is 5
  // and dy is 2, the glide ends at (100,40) and the jump reaches (105,45).
  const int dx = (target.x - at.x) / kMoveSteps, dy = (target.y - at.y) / kMoveSteps;
  for (int i = 0; i < kMoveSteps; ++i) {
    at.x += dx;
    at.y += dy;
    pw::set_cursor(at);
    platform::clock::sleep_ms(kMoveStepPause);
  }
  pw::set_cursor(target);
}

int press(const Ctx&, uintptr_t w) {
  // The parent is activated and the cursor glides over, then click_control activates the parent
  // again and clicks.
  activate_window(pw::parent(w), false);
  move_cursor_to_centre(w);
  click_control(w);
  return run::kSuccess;
}

int child_action(const Ctx& c, uintptr_t w) {
  // The check state is set through the parent and the control id: checked unless "Uncheck" is
  // named.
  if (c.has("Check")) {
    pw::check_button(pw::parent(w), pw::control_id(w), !c.has("Uncheck"));
    return run::kSuccess;
  }
  if (c.has("Press")) {
    click_control(w);
    return run::kSuccess;
  }
  // With neither option, the parent is activated and the focus is posted to the control.
  activate_window(pw::parent(w), false);
  pw::post_set_focus(w);
  return run::kSuccess;
}

// ---- Place, size and show state

// A window the system will not move or size (one of a process with more rights, say) fails
// the step rather than passing for done.
int move(const Ctx& c, uintptr_t w) {
  // The leading numbers of the first two values give the new position.
  if (pw::move_to(w, str::leading_number(c.expand(c.step.value[0])), str::leading_number(c.expand(c.step.value[1]))))
    return run::kSuccess;
  return fail(str::cat({"Unable to move window ", handle_text(w)}));
}

int resize(const Ctx& c, uintptr_t w) {
  int32_t width = str::leading_number(c.expand(c.step.value[0]));
  int32_t height = str::leading_number(c.expand(c.step.value[1]));
  pw::Rect r = pw::window_rect(w);
  // A width or height below 1 keeps the current one, so "0" as the width changes only the height.
  if (width < 1) width = r.right - r.left;
  if (height < 1) height = r.bottom - r.top;
  if (pw::resize(w, width, height)) return run::kSuccess;
  return fail(str::cat({"Unable to resize window ", handle_text(w)}));
}

int maximize(const Ctx&, uintptr_t w) {
  pw::show(w, pw::Show::kMaximize);
  // Activation is skipped when the window is already in front, on top or focused; the activated
  // flag is set either way.
  if (pw::is_window(w) && w != pw::foreground() && w != pw::top_window() && w != pw::focus())
    activate_window(w, false);
  set_window_was_activated(true);
  return run::kSuccess;
}

int restore(const Ctx&, uintptr_t w) {
  pw::show(w, pw::Show::kRestore);
  activate_window(w, false);
  return run::kSuccess;
}

int minimize(const Ctx&, uintptr_t w) {
  pw::show(w, pw::Show::kMinimize);
  return run::kSuccess;
}

int close(const Ctx& c, uintptr_t w) {
  double seconds = engine::step_timeout_seconds(c.slot, c.index);
  // Whole seconds, capped at 4e6 so that the product with 1000 still fits in 32 bits: 2.7 s gives
  // 2000 ms, and no timeout gives 0, which close_window raises to its minimum.
  uint32_t timeout_ms = seconds > 0 ? uint32_t(std::min(std::trunc(seconds), 4e6)) * 1000 : 0;
  // close_window always returns true, so only the "All" and "Title" options decide whether more
  // windows are closed.
  if (!close_window(w, timeout_ms) || !(c.has("All") && c.has("Title"))) return run::kSuccess;
  // Every window with the title, one after the other; one that outlives its close ends the
  // round, since it would be found again and again.
  std::vector<uintptr_t> closed{w};
  for (;;) {
    if (run::stop_requested()) break;
    // The step's own criteria are resolved again to find the next window with the title; a window
    // already closed once, or a stop request, ends the round.
    uintptr_t next = resolve_step_window(c.slot, c.index);
    if (!next || std::find(closed.begin(), closed.end(), next) != closed.end()) break;
    close_window(next, timeout_ms);
    closed.push_back(next);
  }
  // The round normally ends when resolving finds no window and sets "Unable to find window"; that
  // error is cleared so the step still succeeds.
  run::clear_step_error();
  return run::kSuccess;
}

}  // namespace

int handle(const engine::StepCall& c) {
  if (!pw::available()) return fail("Window actions are not available on this platform");
  for (const WholeDesktopAction& a : kDesktopActions)
    if (a.picks(c)) return a.run(c);
  // Whole-desktop actions never reach this point. A window that cannot be resolved already has its
  // step error set, so only the failure is returned.
  uintptr_t w = resolve_step_window(c.slot, c.index);
  if (!w) return run::kFailure;
  for (const WindowAction& a : kWindowActions)
    if (a.picks(c)) return a.run(c, w);
  return fail(str::cat({"Window '", c.expand(c.step.data), "' found, but invalid action specified"}));
}

}  // namespace actions::windows
