// Window matching and the window operations shared by the desktop actions. The logic is
// OS-independent; the system's windows come through platform/window.h.
#include "actions/windows/window_match.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <set>

#include "run/shell.h"
#include "base/str.h"
#include "run/hooks.h"
#include "run/log.h"
#include "run/run.h"
#include "platform/clock.h"
#include "platform/window.h"
#include "script/documents.h"
#include "vars/expand.h"

namespace actions::windows {

namespace pw = platform::window;

namespace {

// At most 255 characters of each window's text are read while searching, and each read is bounded
// by this timeout so that one window that does not answer cannot hold up the whole walk.
constexpr size_t kSearchText = 255;
constexpr uint32_t kSearchTextTimeout = 100;
// Both lies_under and activate_through_ancestor look at most this many parents up.
constexpr int kAncestorLevels = 5;
// Bounds the tab-order walk in first_non_label, which otherwise ends only on a null item or on
// coming back to the label.
constexpr int kTabSteps = 1024;
// close_window never waits less than this for the close request, even when the step's timeout is
// 0.
constexpr uint32_t kMinimumCloseTimeout = 250;
constexpr uint32_t kCloseStepPause = 250;
constexpr uint32_t kClickPause = 50;
// The Ctrl, Alt and F4 virtual-key codes, used for the Alt+F4 of the last close step.
constexpr int kControlKey = 17, kAltKey = 18, kF4Key = 0x73;
constexpr int kLeftButton = 1;  // its virtual-key code marks the held button

// Set by "Use Window" activation and "Maximize"; cleared by reset_run at the start of a run from
// the beginning.
std::atomic<bool> g_was_activated{false};
// Results of the last completed find_window walk: matching top-level application windows and
// matching descendants. They are atomics so that match_counts can read them without taking
// g_search.
std::atomic<int> g_top_matches{0};
std::atomic<int> g_child_matches{0};
std::mutex g_search;  // the search's counts belong to one search at a time

// ---- Log lines of the activation

void trace(char tag) {
  // Trace lines appear only from log level 2; the tag letter and the tick count show in the log
  // which activation branch ran and when.
  if (run::log_level() < 2) return;
  run::log_line(str::cat({"    TRACE [", std::string_view(&tag, 1), "]: ", str::unum(platform::clock::tick_count())}));
}

void log_activation(uintptr_t w, bool force) {
  // The activation summary is logged from level 1, before any check of the handle, so a bad handle
  // is logged too.
  if (run::log_level() < 1) return;
  run::log_line(str::cat({"    Activate: HWND=", str::unum(w), ", IsWindow=", str::num(pw::is_window(w)),
                             ", IsWindowVisible=", str::num(pw::is_visible(w)),
                             ", IsIconic=", str::num(pw::is_minimized(w)),
                             ", is_popup=", str::num(is_app_window(w)),
                             ", is_real_app_window=", str::num(is_top_app_window(w)),
                             ", Force=", str::num(force)}));
}

// ---- The system's windows

class SystemWindows : public WindowTree {
 public:
  std::vector<uintptr_t> top_level() const override { return pw::top_level_windows(); }
  std::vector<uintptr_t> descendants(uintptr_t w) const override { return pw::descendants(w); }
  // Facts are read fresh on every call; the class name is cut to kCriteriaClass, so a wanted class
  // is compared with at most 63 characters of the real one.
  WindowFacts facts(uintptr_t w) const override {
    WindowFacts f;
    f.handle = w;
    pw::text_with_timeout(w, kSearchText, kSearchTextTimeout, &f.text);
    f.class_name = pw::class_name(w, kCriteriaClass);
    f.id = pw::control_id(w);
    f.user_data = pw::user_data(w);
    return f;
  }
  uintptr_t parent(uintptr_t w) const override { return pw::parent(w); }
  bool is_window(uintptr_t w) const override { return pw::is_window(w); }
  bool is_visible(uintptr_t w) const override { return pw::is_visible(w); }
  uint32_t style(uintptr_t w) const override { return pw::style(w); }
  uintptr_t find_direct(const std::string* class_name, const std::string* title) const override {
    return pw::find_direct(class_name, title);
  }
};

// Drops every "&", so "&File" and "Fi&le" both give "File"; a doubled "&&" disappears entirely.
std::string without_ampersands(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text)
    if (c != '&') out += c;
  return out;
}

// Reads hexadecimal digits up to the first character that is not one: "1A2Bh" gives 6699, and an
// empty or non-hex start gives 0.
uint32_t read_hex(std::string_view text) {
  uint32_t value = 0;
  for (char c : text) {
    int d = str::hex_value(c);
    if (d < 0) break;
    value = value * 16 + uint32_t(d);
  }
  return value;
}

// A handle field written as hexadecimal ("0x", "#", "x") becomes decimal text.
std::string decimal_handle_field(std::string_view field) {
  // Each prefix is tried in turn and the digits after it are rewritten, so "0x1F" and "#1F" both
  // become "31". A field without a prefix is returned unchanged and is taken as decimal already.
  for (std::string_view prefix : {"0x", "0X", "#", "x", "X"})
    if (field.substr(0, prefix.size()) == prefix) return str::unum(read_hex(field.substr(prefix.size())));
  return std::string(field);
}

// True when `ancestor` is one of the window's first five ancestors.
bool lies_under(uintptr_t w, uintptr_t ancestor, const WindowTree& tree) {
  // The window itself is never compared, only its parents, so a window never lies under itself;
  // the walk stops early at the first null parent.
  for (int level = 0; level < kAncestorLevels && w; ++level) {
    w = tree.parent(w);
    if (w && w == ancestor) return true;
  }
  return false;
}

// True for either kind of title match, partial or exact.
bool has_title_bit(uint32_t flags) { return flags & (kMatchTitle | kMatchExactTitle); }

// The whole criteria text, unsplit, is passed as the title or the class. When both flags are set,
// the title wins; any other flag alone gives 0, so the full walk runs.
uintptr_t direct_lookup(uint32_t flags, std::string_view criteria, const WindowTree& tree) {
  std::string text(criteria);
  if (has_title_bit(flags)) return tree.find_direct(nullptr, &text);
  if (flags & kMatchClass) return tree.find_direct(&text, nullptr);
  return 0;
}

// The facts are gathered again on each call, so every top-level window and every descendant costs
// one text read with its timeout.
bool matches(uint32_t flags, const Criteria& wanted, uintptr_t w, const WindowTree& tree) {
  return window_matches(flags, wanted, tree.facts(w));
}

// ---- Held input

std::mutex g_held_lock;
// Virtual keys, and kLeftButton, that these actions pressed and have not yet seen released.
// Guarded by g_held_lock; as a set, a key held twice is recorded once.
std::set<int> g_held_keys;

// Adapts release_held_input to the callback form the shell expects when the main window ends.
void release_on_destroy() { release_held_input(); }

// A run from the beginning forgets the last run's window; a continued run keeps it.
void reset_run(int) {
  // The run's current window, the activated flag and the match counts all start empty, so nothing
  // from a previous run is reused.
  run::set_current_window(0);
  set_window_was_activated(false);
  clear_match_counts();
}

// Hooked to the run's release-input point, so keys left down by an interrupted step are let go.
void release_at_run_end(int) { release_held_input(); }

// The main window's end releases held input too; registered once the program runs.
void register_destroy_release(int) {
  // Every run start calls this hook, but the once_flag registers the shell callback only the first
  // time.
  static std::once_flag once;
  std::call_once(once, [] { shell::on_main_window_destroy(shell::Release::kInput, release_on_destroy); });
}

// Runs during static initialisation of this file, so the three hooks exist before any run; the
// stored value is not otherwise used.
const bool g_registered = [] {
  run::add_hook(run::Hook::kRunReset, reset_run);
  run::add_hook(run::Hook::kRunStart, register_destroy_release);
  run::add_hook(run::Hook::kReleaseInput, release_at_run_end);
  return true;
}();

// ---- Activation steps

bool is_label(uintptr_t w) { return control_kind(w) == ControlKind::kStatic; }

// Activation through the window's first existing ancestor, from the fifth level inwards.
bool activate_through_ancestor(uintptr_t w) {
  // ancestors[0] is the parent and ancestors[4] the fifth ancestor; slots past the first null
  // parent stay 0.
  uintptr_t ancestors[kAncestorLevels] = {};
  uintptr_t at = w;
  for (int level = 0; level < kAncestorLevels && at; ++level) ancestors[level] = at = pw::parent(at);
  // Searches from the outermost slot inwards, so the highest existing ancestor is used. With only
  // a parent P and a grandparent G, ancestors is {P, G, 0, 0, 0}; levels 5 to 3 are skipped and
  // level 2 activates through G.
  for (int level = kAncestorLevels; level >= 1; --level) {
    uintptr_t a = ancestors[level - 1];
    if (!a || !pw::is_window(a)) continue;
    run::log_line(str::cat({"    Activate: Parent level #", str::num(level), " activation, IsIconic=",
                               str::num(pw::is_minimized(a))}));
    trace('8');
    // The ancestor is restored and brought forward, but it is w itself that is made active.
    if (pw::is_minimized(a)) pw::show(a, pw::Show::kRestore);
    pw::set_foreground(a);
    pw::bring_to_top(a);
    pw::set_active(w);
    return true;
  }
  // False when no ancestor exists; full_activation does not check the result.
  return false;
}

void force_to_front(uintptr_t w) {
  trace('6');
  // Input is attached to the foreground thread by the first of the two ways that succeeds.
  // this_first remembers which one worked, so the matching detach runs after the focus is set.
  bool this_first = pw::attach_to_foreground(true, true);
  bool attached = this_first || pw::attach_to_foreground(true, false);
  pw::set_foreground(w);
  pw::bring_to_top(w);
  pw::set_focus(w);
  if (attached) pw::attach_to_foreground(false, this_first);
  trace('7');
}

// w is passed by reference: a label is replaced by the next control in tab order, and
// activate_window then gives the focus to that control.
void full_activation(uintptr_t& w, bool force) {
  trace('4');
  pw::system_command(w, pw::kSysHotKey, intptr_t(w));
  // A label cannot take the focus, so the next non-label control in tab order stands in for it; an
  // edit control also has all its text selected.
  if (is_label(w)) {
    w = first_non_label(w);
    if (control_kind(w) == ControlKind::kEdit) pw::select_all(w);
  }
  trace('5');
  run::log_line(str::cat({"    Activate: Method=", force ? "Force" : "Normal"}));
  if (force) force_to_front(w);
  uintptr_t parent = pw::parent(w);
  // A framed, visible window without the child style, or one whose parent is not a window, is
  // brought forward itself; any other window goes through its ancestors.
  if ((is_app_window(w) && !(pw::style(w) & pw::kStyleChild)) || !pw::is_window(parent)) {
    trace('9');
    pw::set_foreground(w);
    pw::bring_to_top(w);
    pw::set_active(w);
  } else {
    activate_through_ancestor(w);
  }
  // Restoring comes before the final show, so a minimized window ends up shown at its normal size.
  if (pw::is_minimized(w)) pw::show(w, pw::Show::kRestore);
  pw::show(w, pw::Show::kShow);
}

// ---- Resolving a step's window

bool selects_current_window(std::string_view options) {
  // "Use" always selects the current window. Without it, naming Handle, HWND or Title asks for a
  // window found from the criteria instead: "Title" gives false, "Use Title" gives true.
  if (str::icontains(options, "Use")) return true;
  return !str::icontains(options, "Handle") && !str::icontains(options, "HWND") && !str::icontains(options, "Title");
}

// "Top" picks the topmost window, except inside "Top Coordinate", which asks for the top edge
// of the step's own window.
bool wants_topmost(std::string_view options) {
  // "Top Coordinate" loses "Top Coor", leaving "dinate" and so false; "Top Window" stays true, as
  // does "Top Coordinate and Top".
  std::string rest(options);
  str::ireplace_all(rest, "Top Coor", "");
  return str::icontains(rest, "Top");
}

// The run's current window while it still exists; otherwise the one in front.
uintptr_t valid_current_or_foreground() {
  uintptr_t w = run::current_window();
  return pw::is_window(w) ? w : pw::foreground();
}

}  // namespace

// ---- Match flags and criteria

uint32_t build_match_flags(std::string_view options) {
  // "Exact" beats "Title". For example, "Exact Title Class" gives kMatchExactTitle | kMatchClass.
  uint32_t flags = str::icontains(options, "Exact") ? kMatchExactTitle : str::icontains(options, "Title") ? kMatchTitle : 0;
  if (str::icontains(options, "Class")) flags |= kMatchClass;
  if (str::icontains(options, "ID")) flags |= kMatchId;
  if (str::icontains(options, "User")) flags |= kMatchUserData;
  if (str::icontains(options, "Handle") || str::icontains(options, "HWND")) flags |= kMatchHandle;
  // With no criteria flag at all, a partial title match is the default; "First" is added after
  // this, so "First" alone gives kMatchTitle | kMatchFirst.
  if (flags == 0) flags = kMatchTitle;
  if (str::icontains(options, "First")) flags |= kMatchFirst;
  return flags;
}

// Fields are taken in flag order, each cut to its width. Once past the end, at is size + 1 and
// later fields come out empty. With Title|Class, "Note&pad|Notepad" gives the title "Notepad" and
// the class "Notepad".
Criteria split_criteria(uint32_t flags, std::string_view text) {
  Criteria c;
  size_t at = 0;
  auto next = [&](size_t width) {
    if (at > text.size()) return std::string();
    size_t bar = text.find('|', at);
    size_t end = bar == std::string_view::npos ? text.size() : bar;
    std::string field(str::cut(text.substr(at, end - at), width));
    at = end + 1;
    return field;
  };
  if (has_title_bit(flags)) {
    c.title = next(kCriteriaTitle);
    // Partial titles lose their "&", like the window texts they are compared with in
    // window_matches.
    if (!(flags & kMatchExactTitle)) c.title = without_ampersands(c.title);
  }
  if (flags & kMatchClass) c.class_name = next(kCriteriaClass);
  if (flags & kMatchId) c.id = next(kCriteriaNumber);
  if (flags & kMatchUserData) c.user_data = next(kCriteriaNumber);
  if (flags & kMatchHandle) c.handle = decimal_handle_field(next(kCriteriaNumber));
  return c;
}

bool class_matches(std::string_view wanted, std::string_view actual) {
  // "Afx*" matches "AfxWnd42", and a lone "*" matches any class; without the star, an empty wanted
  // class matches only an empty class.
  if (!wanted.empty() && wanted.back() == '*') return str::istarts_with(actual, wanted.substr(0, wanted.size() - 1));
  return str::iequals(wanted, actual);
}

// Every flag that is set must hold. The id, user data and handle are compared as decimal text, so
// a wanted id "007" does not equal a window id of 7.
bool window_matches(uint32_t flags, const Criteria& wanted, const WindowFacts& window) {
  if ((flags & kMatchClass) && !class_matches(wanted.class_name, window.class_name)) return false;
  if ((flags & kMatchId) && wanted.id != str::num(window.id)) return false;
  if ((flags & kMatchUserData) && wanted.user_data != str::num(window.user_data)) return false;
  if ((flags & kMatchHandle) && wanted.handle != str::unum(window.handle)) return false;
  if (!has_title_bit(flags)) return true;
  std::string text = without_ampersands(window.text);
  // A window without text never matches a title search, even when the wanted title is empty.
  if (text.empty()) return false;
  if (flags & kMatchExactTitle) return text == wanted.title;
  return str::icontains(text, wanted.title);
}

// ---- Window kinds

const WindowTree& system_windows() {
  // Built on first use and shared by every search that takes the default tree.
  static const SystemWindows tree;
  return tree;
}

bool is_framed(uint32_t style) { return style & (pw::kStyleDialogFrame | pw::kStyleThickFrame); }

bool is_app_window(uintptr_t w, const WindowTree& tree) { return is_framed(tree.style(w)) && tree.is_visible(w); }

bool is_top_app_window(uintptr_t w, const WindowTree& tree) { return is_app_window(w, tree) && !tree.parent(w); }

// ---- The search

uintptr_t find_window(uint32_t flags, std::string_view criteria, uintptr_t excluded, uintptr_t parent,
                      const WindowTree& tree) {
  // The lock keeps two searches from interleaving their writes to the match counts.
  std::lock_guard<std::mutex> hold(g_search);
  // A search that ends early leaves no counts behind from an earlier one.
  clear_match_counts();
  // The leading decimal number of the whole criteria text is tried as a live handle first; a
  // hexadecimal text reads as 0 here and falls through to the walk.
  if (flags & kMatchHandle) {
    uintptr_t w = decimal_handle(criteria);
    if (w && tree.is_window(w)) return w;
  }
  bool has_parent = parent && tree.is_window(parent);
  // The system's own look-up is used only when no parent restricts the result; its answer leaves
  // the counts at zero.
  if (!has_parent && (flags & kMatchFirst)) {
    if (uintptr_t w = direct_lookup(flags, criteria, tree)) return w;
  }
  const Criteria wanted = split_criteria(flags, criteria);
  // An empty criteria text finds nothing, except in the minimize-all and close-all modes.
  if (criteria.empty() && !(flags & (kModeMinimizeAll | kModeCloseAll))) return 0;
  uintptr_t result = 0;
  int tops = 0, children = 0;
  // Every top-level window's descendants are examined, whether or not the top-level window
  // matched. The result is the last match in enumeration order, so a later child replaces an
  // earlier top-level window.
  for (uintptr_t top : tree.top_level()) {
    if (matches(flags, wanted, top, tree) && is_app_window(top, tree)) {
      ++tops;
      result = top;
    }
    for (uintptr_t child : tree.descendants(top)) {
      if (!matches(flags, wanted, child, tree)) continue;
      if (has_parent && !lies_under(child, parent, tree)) continue;
      // Descendants of the excluded window are skipped, unless the search is by handle.
      if (excluded && !(flags & kMatchHandle) && lies_under(child, excluded, tree)) continue;
      ++children;
      result = child;
    }
  }
  // The counts are stored only when the walk completes; the early returns leave them cleared.
  g_top_matches = tops;
  g_child_matches = children;
  return result;
}

MatchCounts match_counts() { return {g_top_matches.load(), g_child_matches.load()}; }

void clear_match_counts() {
  g_top_matches = 0;
  g_child_matches = 0;
}

// ---- Handles in text

uintptr_t decimal_handle(std::string_view text) {
  // Leading spaces and tabs are skipped, then decimal digits are read: "  123abc" gives 123, while
  // "0x1A" and "-5" give 0.
  size_t at = 0;
  while (at < text.size() && (text[at] == ' ' || text[at] == '\t')) ++at;
  uint32_t value = 0;
  for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at) value = value * 10 + uint32_t(text[at] - '0');
  return uintptr_t(value);
}

uintptr_t parse_handle_text(std::string_view text) {
  // Any "x", "h" or "#" anywhere selects hexadecimal. The skip loop passes every character whose
  // hex value is not positive, which includes leading zeros, so "0x1A2B" skips "0x" and gives
  // 6699; "1A2Bh" stops at the "h".
  if (text.find_first_of("xXhH#") == std::string_view::npos) return decimal_handle(text);
  size_t at = 0;
  while (at < text.size() && (str::hex_value(text[at]) <= 0)) ++at;
  return uintptr_t(read_hex(text.substr(at)));
}

std::string handle_text(uintptr_t window) { return str::unum(window); }

// ---- Control kinds

ControlKind control_kind_of(std::string_view cls, uint32_t style) {
  // Tests run in this order, and the first that holds decides. For a button class, style 7 reads
  // as Static, 9 as Radio Button, 2 as Checkbox and 0 as Button; for an edit, bit 4 gives
  // Multiline Edit.
  if (str::icontains(cls, "STATIC")) return ControlKind::kStatic;
  if (str::icontains(cls, "EDIT") || str::icontains(cls, "RICHEDIT"))
    return (style & 4) ? ControlKind::kMultilineEdit : ControlKind::kEdit;
  if (str::icontains(cls, "SysTreeView")) return ControlKind::kTreeview;
  if (str::icontains(cls, "SysListView")) return ControlKind::kListview;
  if (str::icontains(cls, "COMBOBOX")) return ControlKind::kComboBox;
  if (str::icontains(cls, "LISTBOX")) return ControlKind::kListbox;
  if (str::icontains(cls, "SCROLLBAR")) return ControlKind::kScrollbar;
  if (!str::icontains(cls, "BUTTON")) return ControlKind::kUnknown;
  if ((style & 7) == 7) return ControlKind::kStatic;
  if ((style & 9) == 9 || (style & 4)) return ControlKind::kRadioButton;
  if (style & 2) return ControlKind::kCheckbox;
  return ControlKind::kButton;
}

// The class is read up to kCriteriaClass characters, as in the search.
ControlKind control_kind(uintptr_t w) { return control_kind_of(pw::class_name(w, kCriteriaClass), pw::style(w)); }

std::string_view control_kind_name(ControlKind kind) {
  // The names follow the enumerators' order, since a ControlKind's value indexes this array.
  static constexpr std::string_view kNames[] = {
      "Static",     "Edit",     "Multiline Edit", "Treeview",     "Listview", "Combo Box",
      "Listbox",    "Scrollbar", "Unknown Window Type", "Radio Button", "Checkbox", "Button"};
  return kNames[size_t(kind)];
}

// ---- The run's window state

bool window_was_activated() { return g_was_activated.load(); }
void set_window_was_activated(bool activated) { g_was_activated.store(activated); }

// ---- Working on windows

uintptr_t activate_window(uintptr_t w, bool force) {
  log_activation(w, force);
  if (!w || !pw::is_window(w)) return 0;
  // A window already in front, shown and not minimized only needs raising and the focus.
  if (pw::foreground() == w && !pw::is_minimized(w) && pw::is_visible(w)) {
    trace('1');
    pw::bring_to_top(w);
    return pw::set_focus(w);
  }
  // Unforced top-level application windows first get a plain foreground request; the next test
  // checks whether it took.
  if (!force && is_top_app_window(w)) {
    trace('2');
    pw::set_foreground(w);
  }
  if (!force && pw::foreground() == w && !pw::is_minimized(w) && is_top_app_window(w)) {
    trace('3');
    run::log_line("    Activate: Method=Quick Foreground");
    pw::set_active(w);
    return pw::set_focus(w);
  }
  // Any other case goes through full_activation, which may swap w for a control after a label, so
  // the focus below lands on that control.
  full_activation(w, force);
  return pw::set_focus(w);
}

bool close_window(uintptr_t w, uint32_t timeout_ms) {
  // The close request waits at least kMinimumCloseTimeout; the answer decides whether the stronger
  // steps follow.
  switch (pw::send_close(w, std::max(timeout_ms, kMinimumCloseTimeout))) {
    case pw::CloseAnswer::kHung:
      // A hung window's process is ended; the steps below then check whether the window is gone.
      pw::terminate_process_of(w);
      break;
    case pw::CloseAnswer::kBusy:
      // Still closing on its own terms (asking its user to save, say): ending its process or
      // pressing keys now could throw away the user's work.
      if (run::log_level() >= 2) run::log_line("    Close: the window is still answering the close request");
      return true;
    case pw::CloseAnswer::kClosed:
      break;
  }
  // Each later step runs only while the window still exists: a posted close, then destroy, then
  // Alt+F4 after activating it. The result is true on every path.
  platform::clock::sleep_ms(kCloseStepPause);
  if (pw::is_window(w)) pw::post_close(w);
  platform::clock::sleep_ms(kCloseStepPause);
  if (pw::is_window(w)) pw::destroy(w);
  platform::clock::sleep_ms(kCloseStepPause);
  if (!pw::is_window(w)) return true;
  activate_window(w, false);
  hold_key(kAltKey);
  tap_key(kF4Key);
  let_go_key(kAltKey);
  return true;
}

uintptr_t first_non_label(uintptr_t label) {
  // The tab order is walked within the label's parent, wrapping back to the label when no other
  // control is found.
  uintptr_t dialog = pw::parent(label);
  uintptr_t at = label;
  for (int step = 0; step < kTabSteps; ++step) {
    at = pw::next_tab_item(dialog, at);
    if (!at || at == label) break;
    if (!is_label(at)) return at;
  }
  return label;
}

void click_control(uintptr_t w) {
  // The parent is activated first. A label gives way to the next control, whose centre gets the
  // cursor.
  activate_window(pw::parent(w), false);
  uintptr_t target = is_label(w) ? first_non_label(w) : w;
  pw::Rect r = pw::window_rect(target);
  pw::set_cursor({(r.left + r.right) / 2, (r.top + r.bottom) / 2});
  pw::set_focus(target);
  // An edit is selected instead of clicked. Other controls get a left press and release, recorded
  // as held input so that a run ended between them still lets the button go.
  if (control_kind(target) == ControlKind::kEdit) {
    pw::select_all(target);
  } else {
    hold_left_button();
    platform::clock::sleep_ms(kClickPause);
    let_go_left_button();
    platform::clock::sleep_ms(kClickPause);
  }
  // The focus is set again after the repaint.
  pw::update(target);
  pw::set_focus(target);
}

void set_control_text(uintptr_t w, std::string_view text) {
  ControlKind kind = control_kind(w);
  // Combo boxes and list boxes get items added to them; any other window has its text replaced.
  if (kind != ControlKind::kComboBox && kind != ControlKind::kListbox) {
    pw::set_text(w, text);
    return;
  }
  constexpr size_t kItemWidth = 255;
  size_t at = 0;
  // Items are split at ";" and each is cut to 255 characters; "a;b" adds "a" and then "b", and the
  // loop ends when at passes the end. The first empty item stops the loop, so "a;;b" adds only "a"
  // and an empty text adds nothing.
  while (at <= text.size()) {
    size_t end = std::min(text.find(';', at), text.size());
    std::string_view item = str::cut(text.substr(at, end - at), kItemWidth);
    if (item.empty()) break;
    pw::add_item(w, kind == ControlKind::kComboBox, item);
    at = end + 1;
  }
}

uintptr_t topmost_app_window() {
  // Walks down the z-order from the foreground window, skipping windows that are not application
  // windows or lack the visible style bit, and the program's own topmost-message class.
  for (uintptr_t w = pw::foreground(); w; w = pw::next_in_z_order(w)) {
    if (!is_app_window(w) || !(pw::style(w) & pw::kStyleVisible)) continue;
    if (pw::class_name(w, kCriteriaClass) == "ZelkoTopmostMessage") continue;
    return w;
  }
  return 0;
}

uintptr_t resolve_step_window(int slot, int index, std::string_view criteria) {
  const script::Step* s = script::step_at(slot, index);
  // A missing step gives 0 without setting a step error.
  if (!s) return 0;
  std::string text(criteria);
  uintptr_t w = 0;
  // On this path the criteria are neither expanded nor used, so a failure message shows them raw.
  if (selects_current_window(s->options)) {
    w = wants_topmost(s->options) ? topmost_app_window() : valid_current_or_foreground();
  } else {
    text = vars::ExpandText(criteria, slot, index);
    // An exact title match is tried first, then a partial one; the program's own main window is
    // excluded and no parent restricts the search.
    if (str::icontains(s->options, "Title")) {
      uintptr_t own = shell::main_window();
      w = find_window(kMatchExactTitle, text, own, 0);
      if (!w) w = find_window(kMatchTitle, text, own, 0);
    } else {
      // Without "Title", the expanded text is read as a handle, in hexadecimal or decimal.
      w = parse_handle_text(text);
    }
  }
  // Every path is checked here, so a stale current window or a handle typed wrongly also fails
  // with the step error.
  if (pw::is_window(w)) return w;
  run::set_step_error(str::cat({"Unable to find window '", text, "'"}));
  return 0;
}

uintptr_t resolve_step_window(int slot, int index) {
  const script::Step* s = script::step_at(slot, index);
  // The step's own data field is the criteria.
  return s ? resolve_step_window(slot, index, s->data) : 0;
}

// ---- Input held for a moment

bool is_extended_key(int vk) { return vk == kControlKey || (vk >= 33 && vk <= 46) || (vk >= 91 && vk <= 93); }

void tap_key(int vk) {
  // The key goes down, then its release is tried twice; only when both release attempts fail is it
  // recorded as still down.
  pw::key(vk, false, is_extended_key(vk));
  if (pw::key(vk, true, is_extended_key(vk)) || pw::key(vk, true, is_extended_key(vk))) return;
  std::lock_guard<std::mutex> hold(g_held_lock);
  g_held_keys.insert(vk);  // still down: the run's clean-up lets it go
}

void hold_key(int vk) {
  std::lock_guard<std::mutex> hold(g_held_lock);
  // Recorded before the press, so the key is on the list even if the step is interrupted right
  // after it.
  g_held_keys.insert(vk);
  pw::key(vk, false, is_extended_key(vk));
}

// A release the system refused is tried once more; a key still down stays on the list, for
// the run's clean-up to let go.
void let_go_key(int vk) {
  std::lock_guard<std::mutex> hold(g_held_lock);
  // The key leaves the list only when a release succeeded.
  if (pw::key(vk, true, is_extended_key(vk)) || pw::key(vk, true, is_extended_key(vk))) g_held_keys.erase(vk);
}

void hold_left_button() {
  std::lock_guard<std::mutex> hold(g_held_lock);
  // kLeftButton shares the list with the key codes; release_held_input tells it apart by that
  // value.
  g_held_keys.insert(kLeftButton);
  pw::left_button(true);
}

void let_go_left_button() {
  std::lock_guard<std::mutex> hold(g_held_lock);
  pw::left_button(false);
  g_held_keys.erase(kLeftButton);
}

void release_held_input() {
  std::lock_guard<std::mutex> hold(g_held_lock);
  // Each recorded input gets one release attempt, and the list is cleared whatever the results.
  for (int vk : g_held_keys) {
    if (vk == kLeftButton)
      pw::left_button(false);
    else
      pw::key(vk, true, is_extended_key(vk));
  }
  g_held_keys.clear();
}

// ---- What other parts ask

uintptr_t find_step_window(int slot, int index, std::string_view text) {
  const script::Step* s = script::step_at(slot, index);
  if (!s) return 0;
  // The flags come from the step's options; the program's main window is excluded, no parent
  // restricts the match, and a missing step gives 0.
  return find_window(build_match_flags(s->options), text, shell::main_window(), 0);
}

}  // namespace actions::windows
