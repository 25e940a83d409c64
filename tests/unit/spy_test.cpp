/*
 * Tests the window inspector's helpers against an in-memory desktop. choose_criteria must pick the
 * simplest options and text that single out a window, and each pick is fed back through
 * find_window to prove it finds that same handle. expansion_safe must let a title pass through
 * step text expansion unchanged. step_element and report must format a chosen criteria and a
 * window's facts. Desktop implements WindowTree over a map of nodes plus a list of handles in the
 * order they were added, so enumeration follows add order.
 */
#include <gtest/gtest.h>

#include <map>

#include "app/spy/spy_text.h"
#include "platform/window.h"
#include "vars/expand.h"
#include "vars/store.h"
#include "vars_fixture.h"

namespace {

using app::spy::Criteria;
using platform::spy::Facts;
namespace aw = actions::windows;
namespace pw = platform::window;

// Top-level nodes get a thick frame as well as visibility, while child controls get visibility
// only (see add).
constexpr uint32_t kFramed = pw::kStyleThickFrame | pw::kStyleVisible;
constexpr uint32_t kControl = pw::kStyleVisible;

// A desktop of a few windows in enumeration order.
class Desktop : public aw::WindowTree {
 public:
  struct Node {
    aw::WindowFacts facts;
    uintptr_t parent = 0;
    uint32_t style = kFramed;
  };
  Facts add(uintptr_t h, uintptr_t parent, std::string text, std::string cls, int32_t id = 0, int32_t user_data = 0) {
    // A nonzero parent makes the node a control with kControl style; zero makes it a framed
    // top-level window.
    nodes_[h] = {{h, text, cls, id, user_data}, parent, parent ? kControl : kFramed};
    order_.push_back(h);
    // The returned Facts repeat what was stored, with child taken from whether a parent was given,
    // so a test can pass them to choose_criteria as if the inspector had read them.
    Facts f;
    f.handle = h;
    f.child = parent != 0;
    f.parent = parent;
    f.title = text;
    f.class_name = cls;
    f.id = id;
    f.user_data = user_data;
    return f;
  }
  std::vector<uintptr_t> top_level() const override {
    std::vector<uintptr_t> out;
    for (uintptr_t h : order_)
      if (!nodes_.at(h).parent) out.push_back(h);
    return out;
  }
  // Walks each node's parent chain up to 0, so grandchildren count too; for example 101's chain
  // reaches 100 at once, and results keep add order.
  std::vector<uintptr_t> descendants(uintptr_t w) const override {
    std::vector<uintptr_t> out;
    for (uintptr_t h : order_)
      for (uintptr_t p = parent(h); p; p = parent(p))
        if (p == w) {
          out.push_back(h);
          break;
        }
    return out;
  }
  aw::WindowFacts facts(uintptr_t w) const override { return nodes_.at(w).facts; }
  // Unknown handles have parent 0, which ends the upward walk in descendants.
  uintptr_t parent(uintptr_t w) const override { return nodes_.count(w) ? nodes_.at(w).parent : 0; }
  bool is_window(uintptr_t w) const override { return nodes_.count(w) != 0; }
  bool is_visible(uintptr_t) const override { return true; }
  uint32_t style(uintptr_t w) const override { return nodes_.at(w).style; }
  // Always returns 0, so no direct lookup ever finds a window here.
  uintptr_t find_direct(const std::string*, const std::string*) const override { return 0; }

 private:
  std::map<uintptr_t, Node> nodes_;
  std::vector<uintptr_t> order_;
};

TEST(SpyCriteria, FindsEachWindowWithTheSimplestCriteriaThatNameItAlone) {
  Desktop d;
  Facts app = d.add(100, 0, "Zelko Test App", "ZelkoTestApp", 0, 4242);
  Facts edit = d.add(101, 100, "first", "Edit", 1101, 5001);
  Facts press = d.add(102, 100, "&Press Me", "Button", 1110);
  Facts report = d.add(200, 0, "Report", "Viewer");
  // This second Viewer also contains "Report" in its title, so a partial title would find two
  // windows and the expected pick for 200 is Exact Title.
  d.add(201, 0, "Report (2)", "Viewer");
  Facts twin_a = d.add(300, 0, "Twin", "Pane", 0, 1);
  // This twin differs from 300 only in user data, so the expected pick for 300 adds Userdata.
  d.add(301, 0, "Twin", "Pane", 0, 2);
  Facts same_a = d.add(400, 0, "Same", "Pane");
  // Nothing tells 400 from 401, so the expected pick falls back to the handle with Fit::kHandle.
  d.add(401, 0, "Same", "Pane");
  // The title holds '|', which separates the fields of the criteria text, so the expected text
  // keeps only "left" as a partial title.
  Facts piped = d.add(500, 0, "left|right", "Piped");
  // With an empty title the class alone must name the window.
  Facts label = d.add(600, 0, "", "Untitled");
  // The inspector's own window holds a control like the edit; it is left out.
  d.add(900, 0, "Zelko Spy", "ZelkoSpy");
  // This control matches the edit's class and ID, but it sits under 900, which is passed below as
  // the inspector's window, so Class,ID still names 101 alone.
  d.add(901, 900, "first", "Edit", 1101);

  struct Case {
    const Facts& facts;
    const char* options;
    const char* text;
    Criteria::Fit fit;
  } cases[] = {
      {app, "Partial Title,Class", "Zelko Test App|ZelkoTestApp", Criteria::Fit::kOnly},
      {edit, "Class,ID", "Edit|1101", Criteria::Fit::kOnly},
      {press, "Partial Title,Class,ID", "Press Me|Button|1110", Criteria::Fit::kOnly},
      {report, "Exact Title,Class", "Report|Viewer", Criteria::Fit::kOnly},
      {twin_a, "Partial Title,Class,Userdata", "Twin|Pane|1", Criteria::Fit::kOnly},
      {same_a, "Handle", "400", Criteria::Fit::kHandle},
      {piped, "Partial Title,Class", "left|Piped", Criteria::Fit::kOnly},
      {label, "Class", "Untitled", Criteria::Fit::kOnly},
  };
  for (const Case& c : cases) {
    const Criteria got = app::spy::choose_criteria(c.facts, d, 900);
    EXPECT_EQ(got.options, c.options) << c.facts.handle;
    EXPECT_EQ(got.text, c.text) << c.facts.handle;
    EXPECT_EQ(int(got.fit), int(c.fit)) << c.facts.handle;
    // What the step holds finds the window again.
    EXPECT_EQ(aw::find_window(aw::build_match_flags(got.options), got.text, 900, 0, d), c.facts.handle) << c.facts.handle;
  }
}

// VarsFixture supplies kSlot and the variable state that ExpandText reads.
class SpyText : public VarsFixture {};

TEST_F(SpyText, CriteriaTextSurvivesTheStepsExpansion) {
  // A variable and a register exist, so titles such as "50%abc" and "{1}" would expand if
  // expansion_safe did not protect them.
  vars::write_variable("abc", "VALUE");
  vars::set_text_register(1, "one");
  for (const char* title : {"100% done", "50%abc", "%abc%", "{TAB}x", "{1}", "=1+2", "a=b", "{\\41}",
                            "{CLIPBOARD}", "x{\\n}y", "Report - %TEMP%", "WS_VISIBLE", "IDOK", "My_file"}) {
    const std::string safe = app::spy::expansion_safe(title);
    EXPECT_EQ(vars::ExpandText(safe, kSlot, 0), title) << safe;
  }
  // Plain titles stay as they are.
  EXPECT_EQ(app::spy::expansion_safe("Untitled - Notepad"), "Untitled - Notepad");
  EXPECT_EQ(app::spy::expansion_safe("My_file"), "My_file");
}

TEST(SpyReport, StepAndReport) {
  // The text holds '<' and '&', which step_element must write as XML entities; the step also gains
  // Activate in its options.
  Criteria c{"Partial Title,Class", "a<b & c|Frame", Criteria::Fit::kOnly};
  EXPECT_EQ(app::spy::step_element(c),
            "<step><action>Use Window</action><text>a&lt;b &amp; c|Frame</text>"
            "<options>Partial Title,Class,Activate</options></step>");
  Facts f;
  f.handle = 0x1A2B;
  // The report shows the CR and LF as two spaces, giving "two  lines".
  f.title = "two\r\nlines";
  f.class_name = "Frame";
  f.window = {10, 20, 300, 200};
  f.client = {14, 50, 292, 166};
  f.x = 15;
  f.y = 60;
  f.colour_read = true;
  // Red 0A, green 0B and blue 0C make the report print "#0A0B0C".
  f.colour = 0x0C0B0A;  // red in the low byte
  const std::string r = app::spy::report(f, c, false);
  // 0x1A2B is 6699 in decimal, and the report prints both forms.
  for (const char* line : {"Handle: 6699 (0x00001A2B)\n", "Title: two  lines\n", "Class: Frame\n",
                           "Parent: none (a top-level window)\n", "Window: 10,20 300x200\n", "Client: 14,50 292x166\n",
                           "Point: 15,60\n", "Colour: #0A0B0C\n", "Options: Partial Title,Class\n",
                           "Text: a<b & c|Frame\n", "Finds: this window only\n"})
    EXPECT_NE(r.find(line), std::string::npos) << line << "\n" << r;
  EXPECT_NE(r.find("Step: <step>"), std::string::npos);
  // With the third and fourth arguments true and false, the report has no Step line.
  EXPECT_EQ(app::spy::report(f, c, true, false).find("Step:"), std::string::npos);
  // Blue sits in the high byte, so 0xFF0000 prints as "#0000FF".
  EXPECT_EQ(app::spy::colour_text(0xFF0000), "#0000FF");
}

}  // namespace
