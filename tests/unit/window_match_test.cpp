/*
 * Checks the helpers behind the window and menu actions: option words become match flags, a
 * "|"-separated criteria text splits into fields in flag order, one window's facts are tested
 * against them, and handle texts and control classes are read. A ModelDesktop implements
 * WindowTree over a map, so find_window can be traced over fixed parents and styles, together with
 * the match counts it leaves and when it takes the direct look-up. Further tests cover run-wide
 * state reset by run hooks, menu paths and command search over a sample bar, and the steps
 * themselves, which fail with a reason when there is no desktop.
 */
#include <gtest/gtest.h>

#include "engine/dispatch.h"
#include "run/run.h"

#include <map>

#include "actions/windows/menus.h"
#include "actions/windows/window_match.h"

#include "run/hooks.h"
#include "platform/window.h"
#include "run_fixture.h"

namespace {

using namespace actions::windows;
namespace pw = platform::window;

// With no title, class, ID, user data or handle word the flags fall back to a partial title match;
// "First" alone therefore gives kMatchTitle | kMatchFirst.
TEST(MatchFlags, FromOptionsInTheirOrder) {
  struct Case {
    const char* options;
    uint32_t flags;
  } cases[] = {
      {"", kMatchTitle},
      {"Activate", kMatchTitle},
      {"Partial Title,Activate", kMatchTitle},
      {"Exact Title", kMatchExactTitle},
      {"exact", kMatchExactTitle},
      {"Class", kMatchClass},
      {"Class,ID", kMatchClass | kMatchId},
      {"Control ID", kMatchId},
      {"Title,Class,ID,User Data,Handle", kMatchTitle | kMatchClass | kMatchId | kMatchUserData | kMatchHandle},
      {"HWND", kMatchHandle},
      {"Title,First", kMatchTitle | kMatchFirst},
      {"First", kMatchTitle | kMatchFirst},
  };
  for (const Case& c : cases) EXPECT_EQ(build_match_flags(c.options), c.flags) << c.options;
}

TEST(Criteria, FieldsFollowTheSelectedFlagsInOrder) {
  // Fields are taken in flag order, so with class and ID set "Edit|1001" fills class then ID, and
  // the title stays empty.
  Criteria c = split_criteria(kMatchClass | kMatchId, "Edit|1001");
  EXPECT_EQ(c.class_name, "Edit");
  EXPECT_EQ(c.id, "1001");
  EXPECT_EQ(c.title, "");

  // The handle field is stored in decimal: 0x1A2B is 1*4096 + 10*256 + 2*16 + 11 = 6699.
  c = split_criteria(kMatchTitle | kMatchClass | kMatchId | kMatchUserData | kMatchHandle, "&Save|Button|7|-3|0x1A2B");
  EXPECT_EQ(c.title, "Save");  // a partial title loses its "&"
  EXPECT_EQ(c.class_name, "Button");
  EXPECT_EQ(c.id, "7");
  EXPECT_EQ(c.user_data, "-3");
  EXPECT_EQ(c.handle, "6699");

  EXPECT_EQ(split_criteria(kMatchExactTitle, "&Save").title, "&Save");
  // A text with fewer fields than flags leaves the later fields empty.
  EXPECT_EQ(split_criteria(kMatchClass | kMatchId, "Edit").id, "");
  // Over-long fields are cut to kCriteriaTitle and kCriteriaClass characters.
  EXPECT_EQ(split_criteria(kMatchTitle, std::string(300, 'a')).title.size(), kCriteriaTitle);
  EXPECT_EQ(split_criteria(kMatchClass, std::string(100, 'c')).class_name.size(), kCriteriaClass);
  // Hex handles may start with "#", "x", "X", "0x" or "0X" and use either letter case; a plain
  // decimal passes through unchanged.
  for (const char* hex : {"#1A2B", "x1a2b", "X1A2B", "0X1a2b"}) EXPECT_EQ(split_criteria(kMatchHandle, hex).handle, "6699") << hex;
  EXPECT_EQ(split_criteria(kMatchHandle, "6699").handle, "6699");
}

// From the table: a partial title matches case-insensitively; an exact title is case-sensitive and
// compared with the window's "&" removed; a class must match whole, ignoring case, unless it ends
// in "*"; an ID is compared as text, so "07" misses 7; a handle may be decimal or hex; with
// several flags every field must match.
TEST(Criteria, OneWindowAgainstTheWantedFields) {
  WindowFacts notepad{100, "Untitled - Notepad", "Notepad", 0, 0};
  WindowFacts file_button{200, "&File", "Button", 7, -3};
  WindowFacts untitled{300, "", "Static", 1, 0};
  WindowFacts mfc{400, "Main", "AfxWnd42s", 0, 0};
  struct Case {
    uint32_t flags;
    const char* criteria;
    // Held by reference; the WindowFacts above outlive the table.
    const WindowFacts& window;
    bool matches;
  } cases[] = {
      {kMatchTitle, "note", notepad, true},
      {kMatchTitle, "NOTEPAD", notepad, true},
      {kMatchExactTitle, "Notepad", notepad, false},
      {kMatchExactTitle, "Untitled - Notepad", notepad, true},
      {kMatchExactTitle, "untitled - notepad", notepad, false},
      {kMatchTitle, "&File", file_button, true},
      {kMatchExactTitle, "&File", file_button, false},
      {kMatchExactTitle, "File", file_button, true},
      {kMatchTitle, "", notepad, true},
      {kMatchTitle, "", untitled, false},  // a window without text never matches a title
      {kMatchClass, "notepad", notepad, true},
      {kMatchClass, "Note", notepad, false},
      {kMatchClass, "Afx*", mfc, true},
      {kMatchClass, "afxwnd*", mfc, true},
      {kMatchClass, "Afx", mfc, false},
      {kMatchClass | kMatchId, "Button|7", file_button, true},
      {kMatchClass | kMatchId, "Button|07", file_button, false},
      {kMatchUserData, "-3", file_button, true},
      {kMatchHandle, "200", file_button, true},
      {kMatchHandle, "0xC8", file_button, true},
      {kMatchHandle, "201", file_button, false},
      {kMatchTitle | kMatchClass, "File|Edit", file_button, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(window_matches(c.flags, split_criteria(c.flags, c.criteria), c.window), c.matches)
        << c.flags << " " << c.criteria << " / " << c.window.text;
}

TEST(Handles, TextReadAsTheWindowActionsReadIt) {
  struct Case {
    const char* text;
    uintptr_t handle;
  } cases[] = {
      {"0x1A2B", 6699}, {"#1A2B", 6699}, {"1A2Bh", 6699}, {"1a2bH", 6699}, {"6699", 6699},
      {" 6699", 6699},  {"0x0", 0},      {"", 0},         {"none", 0},     {"12abc", 12},
  };
  // Beyond the prefixes a trailing "h" or "H" marks hex; leading spaces are skipped, reading stops
  // at the first character that does not fit ("12abc" gives 12), and empty or non-numeric text
  // gives 0.
  for (const Case& c : cases) EXPECT_EQ(parse_handle_text(c.text), c.handle) << c.text;
  // The full unsigned 32-bit range is read without wrapping.
  EXPECT_EQ(decimal_handle("4294967295"), uintptr_t(4294967295u));
}

TEST(ControlKinds, FromClassAndStyleInOrder) {
  struct Case {
    const char* cls;
    uint32_t style;
    const char* kind;
  } cases[] = {
      {"Static", 0, "Static"},
      {"Edit", 0, "Edit"},
      {"Edit", 4, "Multiline Edit"},
      {"RichEdit20A", 4, "Multiline Edit"},
      {"SysTreeView32", 0, "Treeview"},
      {"SysListView32", 0, "Listview"},
      {"ComboBox", 0, "Combo Box"},
      {"ComboLBox", 0, "Unknown Window Type"},
      {"ListBox", 0, "Listbox"},
      {"ScrollBar", 0, "Scrollbar"},
      {"msctls_progress32", 0, "Unknown Window Type"},
      {"Button", 7, "Static"},  // group box
      {"Button", 9, "Radio Button"},
      {"Button", 4, "Radio Button"},
      {"Button", 3, "Checkbox"},
      {"Button", 2, "Checkbox"},
      {"Button", 1, "Button"},
      {"Button", 0x50010000, "Button"},
  };
  // Only exact class names count, as "ComboLBox" is not a combo box. For buttons the style picks
  // the kind: 7 a group box reported as Static, 9 and 4 radio, 3 and 2 checkbox; 1 and 0x50010000
  // stay Button.
  for (const Case& c : cases) EXPECT_EQ(control_kind_name(control_kind_of(c.cls, c.style)), c.kind) << c.cls << " " << c.style;
}

// ---- The search over a model desktop

constexpr uint32_t kFramedVisible = pw::kStyleThickFrame | pw::kStyleVisible;

// The walks over order_ make insertion order decide which match find_window meets last.
class ModelDesktop : public WindowTree {
 public:
  struct Node {
    WindowFacts facts;
    uintptr_t parent = 0;
    uint32_t style = kFramedVisible;
    bool visible = true;
  };
  void add(uintptr_t h, uintptr_t parent, std::string text, std::string cls, uint32_t style = kFramedVisible,
           bool visible = true) {
    // Facts are handle, text, class, ID (the handle modulo 1000) and user data 0.
    nodes_[h] = {{h, text, cls, int32_t(h % 1000), 0}, parent, style, visible};
    order_.push_back(h);
  }
  std::vector<uintptr_t> top_level() const override {
    std::vector<uintptr_t> out;
    for (uintptr_t h : order_)
      if (!nodes_.at(h).parent) out.push_back(h);
    return out;
  }
  // Any depth below w counts, found by walking each node's parent chain.
  std::vector<uintptr_t> descendants(uintptr_t w) const override {
    std::vector<uintptr_t> out;
    for (uintptr_t h : order_)
      if (h != w && below(h, w)) out.push_back(h);
    return out;
  }
  WindowFacts facts(uintptr_t w) const override { return nodes_.at(w).facts; }
  // Unknown handles give parent 0, which ends the walk in below(); is_window lets find_window see
  // that a parent such as 999 does not exist.
  uintptr_t parent(uintptr_t w) const override { return nodes_.count(w) ? nodes_.at(w).parent : 0; }
  bool is_window(uintptr_t w) const override { return nodes_.count(w) != 0; }
  // These use map::at, which throws std::out_of_range for a handle never added.
  bool is_visible(uintptr_t w) const override { return nodes_.at(w).visible; }
  uint32_t style(uintptr_t w) const override { return nodes_.at(w).style; }
  // Looks only at top-level windows and compares whole text case-sensitively; a null pointer
  // leaves that field out. Each call is counted so tests can see whether the look-up happened.
  uintptr_t find_direct(const std::string* cls, const std::string* title) const override {
    ++direct_lookups;
    for (uintptr_t h : order_) {
      const Node& n = nodes_.at(h);
      if (n.parent) continue;
      if ((!cls || n.facts.class_name == *cls) && (!title || n.facts.text == *title)) return h;
    }
    return 0;
  }
  // Mutable because find_direct is const.
  mutable int direct_lookups = 0;

 private:
  bool below(uintptr_t h, uintptr_t ancestor) const {
    for (uintptr_t p = parent(h); p; p = parent(p))
      if (p == ancestor) return true;
    return false;
  }
  std::map<uintptr_t, Node> nodes_;
  std::vector<uintptr_t> order_;
};

// Two framed, visible notepads, each with an Edit child; window 3, passed as the own window in the
// tests, is hidden and has a Static child; window 4 is visible but has no thick frame.
class Search : public ::testing::Test {
 protected:
  void SetUp() override {
    d.add(1, 0, "Untitled - Notepad", "Notepad");
    d.add(11, 1, "", "Edit", pw::kStyleChild | pw::kStyleVisible);
    d.add(2, 0, "Report.txt - Notepad", "Notepad");
    d.add(21, 2, "", "Edit", pw::kStyleChild | pw::kStyleVisible);
    d.add(3, 0, "Zelko Studio", "ZelkoClass", pw::kStyleThickFrame, false);  // the program's own, hidden
    d.add(31, 3, "Notepad helper", "Static", pw::kStyleChild);
    d.add(4, 0, "Notepad tip", "tooltips_class32", pw::kStyleVisible);  // not framed
  }
  ModelDesktop d;
};

TEST_F(Search, TheLastMatchWinsAndMatchesAreCounted) {
  // Both notepads count; the unframed tip is no application window and the own window's child
  // is left out.
  EXPECT_EQ(find_window(kMatchTitle, "notepad", 3, 0, d), 2u);
  EXPECT_EQ(match_counts().top_level, 2);
  EXPECT_EQ(match_counts().children, 0);

  EXPECT_EQ(find_window(kMatchExactTitle, "Untitled - Notepad", 3, 0, d), 1u);
  EXPECT_EQ(match_counts().top_level, 1);

  // Both Edit children are counted as children and the later one, 21, wins.
  EXPECT_EQ(find_window(kMatchClass, "Edit", 3, 0, d), 21u);
  EXPECT_EQ(match_counts().top_level, 0);
  EXPECT_EQ(match_counts().children, 2);

  EXPECT_EQ(find_window(kMatchTitle, "nothing like it", 3, 0, d), 0u);
  EXPECT_EQ(match_counts().top_level, 0);
  // An empty title finds nothing here, although window_matches alone accepts an empty partial
  // title for a window with text.
  EXPECT_EQ(find_window(kMatchTitle, "", 3, 0, d), 0u);
}

TEST_F(Search, TheOwnWindowsChildrenMatchOnlyByHandle) {
  // With 3 as the own window its child 31 is left out by class, found when no own window is given,
  // and let through when the handle is part of the criteria.
  EXPECT_EQ(find_window(kMatchClass, "Static", 3, 0, d), 0u);
  EXPECT_EQ(find_window(kMatchClass, "Static", 0, 0, d), 31u);
  EXPECT_EQ(find_window(kMatchClass | kMatchHandle, "Static|31", 3, 0, d), 31u);
}

TEST_F(Search, AParentKeepsChildMatchesWithinFiveLevels) {
  // With parent 1 only its Edit child 11 qualifies.
  EXPECT_EQ(find_window(kMatchClass, "Edit", 0, 1, d), 11u);
  EXPECT_EQ(match_counts().children, 1);
  // The chain runs 1 > 100 > 101 > 102 > 103 > 104 > 105, so 104 is level five and 105 level six.
  // With parent 1 the last match within the limit is 104; without a parent 105 wins.
  for (uintptr_t h = 100; h < 106; ++h) d.add(h, h == 100 ? 1 : h - 1, "deep", "Deep", pw::kStyleChild);
  // 104 lies five levels below window 1, 105 six.
  EXPECT_EQ(find_window(kMatchClass, "Deep", 0, 1, d), 104u);
  EXPECT_EQ(find_window(kMatchClass, "Deep", 0, 0, d), 105u);
  // An invalid parent restricts nothing.
  EXPECT_EQ(find_window(kMatchClass, "Deep", 0, 999, d), 105u);
}

TEST_F(Search, HandlesAndFirstLookUpDirectlyAndLeaveNoCounts) {
  find_window(kMatchTitle, "notepad", 3, 0, d);
  ASSERT_EQ(match_counts().top_level, 2);
  // A handle search returns 21 directly and resets the counts left by the notepad search.
  EXPECT_EQ(find_window(kMatchHandle, "21", 3, 0, d), 21u);
  EXPECT_EQ(match_counts().top_level, 0);  // no counts of an earlier search survive
  EXPECT_EQ(find_window(kMatchTitle | kMatchFirst, "Untitled - Notepad", 3, 0, d), 1u);
  // Title plus First with the whole window text is served by one direct look-up.
  EXPECT_EQ(d.direct_lookups, 1);
  EXPECT_EQ(find_window(kMatchClass | kMatchFirst, "Notepad", 3, 0, d), 1u);
  // The direct look-up wants the whole text; when it finds nothing the search runs.
  EXPECT_EQ(find_window(kMatchTitle | kMatchFirst, "notepad", 3, 0, d), 2u);
  // With a parent there is no direct look-up.
  int before = d.direct_lookups;
  // With a parent there is no direct look-up, so the counter stays put.
  EXPECT_EQ(find_window(kMatchClass | kMatchFirst, "Edit", 3, 2, d), 21u);
  EXPECT_EQ(d.direct_lookups, before);
}

// ---- Run-wide state

// A run from the beginning forgets the window and the activation of the run before; a
// continued run keeps them.
TEST(RunState, ClearedOnlyWhenARunStartsOver) {
  // kRunStart keeps the window and activation flag; only kRunReset clears them.
  run::set_current_window(4711);
  set_window_was_activated(true);
  run::run_hooks(run::Hook::kRunStart, 0);
  EXPECT_EQ(run::current_window(), 4711u);
  EXPECT_TRUE(window_was_activated());
  run::run_hooks(run::Hook::kRunReset, 0);
  EXPECT_EQ(run::current_window(), 0u);
  EXPECT_FALSE(window_was_activated());
}

// A key that a step holds is let go by the run's clean-up, whatever ended the step.
TEST(RunState, HeldKeysAreLetGoByTheCleanUp) {
  // Each key held by hold_key must be released by kReleaseInput; the tap after it checks that a
  // second clean-up does not press anything again.
  if (!pw::available()) GTEST_SKIP() << "no desktop keyboard here";
  constexpr int kShift = 16, kControl = 17;
  hold_key(kShift);
  hold_key(kControl);
  ASSERT_TRUE(pw::key_is_down(kShift));
  ASSERT_TRUE(pw::key_is_down(kControl));
  run::run_hooks(run::Hook::kReleaseInput, 0);
  EXPECT_FALSE(pw::key_is_down(kShift));
  EXPECT_FALSE(pw::key_is_down(kControl));
  // Nothing is held any more: a second clean-up presses nothing.
  tap_key(kShift);
  run::run_hooks(run::Hook::kReleaseInput, 0);
  EXPECT_FALSE(pw::key_is_down(kShift));
}

// ---- Menus

TEST(Menus, PathSeparatorsAndTabs) {
  struct Case {
    const char* text;
    const char* path;
  } cases[] = {
      {"&File, &Open", "&File;&Open"},   {"File,Open", "File;Open"},   {"File; Open", "File;Open"},
      {"File ;Open", "File;Open"},       {"File;Open\tCtrl+O", "File;Open"}, {"Edit , Copy", "Edit;Copy"},
      {"", ""},
  };
  // Commas and semicolons, with spaces around them, become ";", and a tab with the shortcut text
  // after it is dropped.
  for (const Case& c : cases) EXPECT_EQ(menu_path(c.text), c.path) << c.text;
  // The path is cut to 259 characters.
  EXPECT_EQ(menu_path(std::string(400, 'm')).size(), 259u);
}

std::vector<pw::MenuItem> sample_bar() {
  auto item = [](const char* text, uint32_t id) {
    pw::MenuItem m;
    m.text = text;
    m.id = id;
    return m;
  };
  auto sub = [](const char* text, std::vector<pw::MenuItem> items) {
    pw::MenuItem m;
    m.text = text;
    m.submenu = true;
    m.id = 0xFFFFFFFF;
    m.items = std::move(items);
    return m;
  };
  pw::MenuItem separator;
  separator.separator = true;
  return {sub("&File", {item("&Open...\tCtrl+O", 101), item("&Save", 102), separator, item("E&xit", 103)}),
          sub("&Edit", {item("&Copy", 201), item("&Paste", 202),
                        sub("&Options", {item("&Wrap", 211), item("&Bold", 212)})}),
          sub("&Help", {item("&About...", 301)})};
}

// Matching ignores case and "&"; a single word finds an item at any depth, such as Bold under
// Edit;Options. A path must start at the bar, so "Options;Wrap" finds nothing. "Pa" reaches
// &Paste, while "Open..." with its dots is not found.
TEST(Menus, CommandFoundByTextOrPath) {
  struct Case {
    const char* wanted;
    uint32_t id;  // 0: not found
  } cases[] = {
      {"&File;&Open", 101}, {"File;Open", 101},   {"file;open", 101}, {"&Open", 101},  {"Open", 101},
      {"&Save", 102},       {"E&xit", 103},       {"Exit", 103},      {"Edit;Options;Bold", 212},
      {"&Bold", 212},       {"Options;Wrap", 0},  {"About", 301},     {"Help;About", 301},
      {"Open...", 0},       {"Zoom", 0},          {"Pa", 202},
  };
  std::vector<pw::MenuItem> bar = sample_bar();
  for (const Case& c : cases) {
    uint32_t id = 0;
    // The result is true exactly when an ID is expected; on a miss id stays 0.
    EXPECT_EQ(find_menu_command(bar, menu_path(c.wanted), &id), c.id != 0) << c.wanted;
    EXPECT_EQ(id, c.id) << c.wanted;
  }
}

TEST(Menus, KeyboardMethodKeys) {
  // Each non-empty segment gives the letter after its "&", or else its first letter, upper-cased;
  // empty or blank segments are skipped, and a trailing "&" falls back to the first letter.
  EXPECT_EQ(menu_keys("&File;&Open"), (std::vector<int>{'F', 'O'}));
  EXPECT_EQ(menu_keys(menu_path("edit, options, bold")), (std::vector<int>{'E', 'O', 'B'}));
  EXPECT_EQ(menu_keys("E&xit"), (std::vector<int>{'X'}));
  EXPECT_EQ(menu_keys(";; File;;  ;Save"), (std::vector<int>{'F', 'S'}));
  EXPECT_EQ(menu_keys("File&"), (std::vector<int>{'F'}));
  EXPECT_TRUE(menu_keys("").empty());
  EXPECT_TRUE(menu_keys(" ; ").empty());
  for (int vk : {17, 33, 46, 91, 93}) EXPECT_TRUE(is_extended_key(vk)) << vk;
  for (int vk : {16, 18, 32, 47, 65, 90, 94}) EXPECT_FALSE(is_extended_key(vk)) << vk;
}

TEST(Menus, SystemMenuWordsInOrder) {
  struct Case {
    const char* text;
    uint32_t command;
  } cases[] = {
      {"Maximize", pw::kSysMaximize}, {"&Minimize", pw::kSysMinimize}, {"RESTORE", pw::kSysRestore},
      {"&Move", pw::kSysMove},        {"Close", pw::kSysClose},        {"&Size", pw::kSysSize},
      {"Ma&x", pw::kSysMaximize},     {"Min or max", pw::kSysMaximize}, {"&Help", 0}, {"", 0},
  };
  // Case and "&" are ignored and a word found inside the text is enough; maximize is tried first,
  // so "Min or max" gives kSysMaximize.
  for (const Case& c : cases) EXPECT_EQ(system_menu_command(c.text), c.command) << c.text;
}

// Lines split on CRLF (LF alone also works for popup_line). Every line takes the next ID from
// 2024, separators included, so B on the third line is 2026. Blank lines and lines starting with
// "-" or "_" become separators, and items are trimmed, while popup_line returns the raw line; IDs
// outside the lines give "".
TEST(Menus, PopupLinesBecomeItemsAndSeparators) {
  const char* text = "A\r\n-----\r\n  B\r\n\r\n_x\r\n";
  std::vector<pw::PopupItem> items = popup_items(text);
  ASSERT_EQ(items.size(), 5u);
  EXPECT_EQ(items[0].text, "A");
  EXPECT_EQ(items[0].id, 2024u);
  EXPECT_EQ(items[1].text, "");  // separators
  EXPECT_EQ(items[2].text, "B");
  EXPECT_EQ(items[2].id, 2026u);
  EXPECT_EQ(items[3].text, "");
  EXPECT_EQ(items[4].text, "");
  EXPECT_EQ(popup_line(text, 2026), "  B");
  EXPECT_EQ(popup_line("A\n-----\nB", 2026), "B");
  EXPECT_EQ(popup_line(text, 2023), "");
  EXPECT_EQ(popup_line(text, 2099), "");
}

// ---- The actions on this machine

class WindowSteps : public RunFixture {
 protected:
  // Dispatches the step directly, outside the step loop.
  int run_step(int index) {
    const script::Step& s = step(index);
    return engine::dispatch_step(kSlot, index, s);
  }
};

TEST_F(WindowSteps, WithoutADesktopTheActionsFailWithTheReason) {
  if (pw::available()) GTEST_SKIP() << "this desktop has windows";
  add("Use Window", 3, "Untitled - Notepad");
  add("Select Menu Item", 5, "File;Open");
  // Both steps return 0 and leave the platform's reason as the step error; the window look-up then
  // gives 0.
  EXPECT_EQ(run_step(0), 0);
  EXPECT_EQ(run::step_error(), "Window actions are not available on this platform");
  EXPECT_EQ(run_step(1), 0);
  EXPECT_EQ(run::step_error(), "Menu actions are not available on this platform");
  EXPECT_EQ(find_step_window(kSlot, 0, "Untitled - Notepad"), 0u);
}

// Menus of other processes cannot be read under Wine, so a menu bar of this process stands in:
// the step finds the command by its path and posts it to the window.
TEST_F(WindowSteps, SelectMenuItemPostsTheCommandFoundInTheMenuBar) {
  if (!pw::available()) GTEST_SKIP() << "no desktop of windows here";
  uintptr_t w = pw::create_menu_window(sample_bar());
  ASSERT_NE(w, 0u);
  std::vector<pw::MenuItem> read;
  // Reading the bar back shows nesting, the tab text and the separator survive as built.
  ASSERT_TRUE(pw::read_menu_bar(w, 16, &read));
  ASSERT_EQ(read.size(), 3u);
  EXPECT_EQ(read[1].items[2].items[1].text, "&Bold");
  EXPECT_EQ(read[0].items[0].text, "&Open...\tCtrl+O");
  EXPECT_TRUE(read[0].items[2].separator);

  run::set_current_window(w);
  add("Select Menu Item", 5, "&Edit, &Options, &Bold");
  add("Select Menu Item", 5, "file;exit");
  struct Expect {
    int index;
    uint32_t id;
  } expected[] = {{0, 212}, {1, 103}};
  for (const Expect& e : expected) {
    ASSERT_EQ(run_step(e.index), 1);
    uint32_t id = 0;
    // Each step posts one command to the window; take_command retrieves its ID, 212 for Bold and
    // 103 for Exit.
    ASSERT_TRUE(pw::take_command(w, &id));
    EXPECT_EQ(id, e.id);
  }
  run::set_current_window(0);
  pw::destroy(w);
}

}  // namespace
