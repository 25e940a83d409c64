// Window, keyboard, mouse and menu steps whose calls to the desktop fail: finding a window,
// sending it a message, moving it, reading its text, activating it, sending input. Each case
// makes one kind of call fail and checks the step's result and error, that no key or mouse
// button is left down, and (for the first case) the run log. They need a desktop of windows
// (the Windows build, under Wine too) and are skipped elsewhere.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/str.h"
#include "engine/step_loop.h"
#include "platform/keys.h"
#include "platform/ui.h"
#include "platform/window.h"
#include "run/hooks.h"
#include "run/log.h"
#include "run/run.h"
#include "run_fixture.h"

namespace {

namespace pw = platform::window;
using F = pw::Fault;
constexpr int kAll = platform::kUntilWithdrawn;

constexpr const char* kTitle = "Zelko Window Faults";
constexpr const char* kClass = "ZelkoWindowFaults";
constexpr int kVkLeftButton = 1, kVkShift = 16, kVkControl = 17, kVkAlt = 18;

struct Field {
  const char* name;  // "1".."8", "text", "data" or "options"
  std::string value;
};

struct Plan {
  F fault;
  int calls = 1;
  int after = 0;
};

struct Case {
  const char* label;
  int family;
  const char* action;
  std::vector<Field> fields;
  std::vector<Plan> faults;
  const char* error;  // a part of the step error; nullptr: the step goes on without the call
};

class WindowFaultsTest : public RunFixture {
 protected:
  void SetUp() override {
    RunFixture::SetUp();
    if (!pw::available()) GTEST_SKIP() << "no desktop of windows here";
    platform::ui::register_main_class(kClass, {});  // a second registration changes nothing
    window_ = platform::ui::create_main_window(kClass, kTitle, {40, 40, 320, 200});
    ASSERT_NE(window_, 0u);
    platform::ui::show_window(window_, false, 5);  // shown, as a user's window is
    pw::MenuItem open, file;
    open.text = "&Open";
    open.id = 101;
    file.text = "&File";
    file.submenu = true;
    file.id = 0xFFFFFFFF;
    file.items = {open};
    menu_window_ = pw::create_menu_window({file});
    ASSERT_NE(menu_window_, 0u);
    run::set_current_window(0);
  }
  void TearDown() override {
    pw::inject_fault(F::kNone);
    run::run_hooks(run::Hook::kReleaseInput, 0);
    run::set_current_window(0);
    if (menu_window_) pw::destroy(menu_window_);
    if (window_) pw::destroy(window_);
    RunFixture::TearDown();
  }

  void add_case(const Case& c) {
    script::Step& s = add(c.action, c.family);
    doc().set(s.output, "Variable");
    doc().set(s.output_target, "%out");
    for (const Field& f : c.fields) {
      std::string value = f.value;
      if (value == "@window") value = str::unum(window_);
      std::string_view name = f.name;
      if (name == "text") doc().set(s.text, value);
      else if (name == "data") doc().set(s.data, value);
      else if (name == "options") doc().set(s.options, value);
      else doc().set(s.value[size_t(name[0] - '1')], value);
    }
  }
  static void inject(const Case& c) {
    for (const Plan& p : c.faults) pw::inject_fault(p.fault, p.calls, p.after);
  }
  static bool anything_held() {
    for (int vk : {kVkShift, kVkControl, kVkAlt, kVkLeftButton})
      if (platform::keys::key_down(vk)) return true;
    return false;
  }

  std::string check_case(const Case& c) {
    if (std::string_view(c.action) == "Select Menu Item") run::set_current_window(menu_window_);
    add_case(c);
    const int index = doc().step_count() - 1;
    run::clear_step_error();
    inject(c);
    const int result = engine::dispatch_step(kSlot, index, step(index));
    const bool held_during_fault = anything_held();
    pw::inject_fault(F::kNone);
    const std::string error = run::step_error();
    if (c.error) {
      EXPECT_EQ(result, run::kFailure) << c.label;
      EXPECT_NE(error.find(c.error), std::string::npos) << c.label << ": the error is \"" << error << "\"";
    } else {
      EXPECT_EQ(result, run::kSuccess) << c.label << ": " << error;
    }
    // A release refused once is sent again within the step; one that the system keeps
    // refusing is let go by the run's clean-up.
    bool stays = false;
    for (const Plan& p : c.faults) stays = stays || p.calls == kAll;
    if (!stays) {
      EXPECT_FALSE(held_during_fault) << c.label << ": a key or button is down after the step";
    }
    if (held_during_fault) run::run_hooks(run::Hook::kReleaseInput, 0);
    EXPECT_FALSE(anything_held()) << c.label << ": a key or button is still down";
    return error;
  }

  // Through the step loop: the run stops, and the log has the step, its error and the end.
  void check_through_run(const Case& c) {
    add_case(c);
    inject(c);
    const engine::RunOutcome outcome = engine::run_steps(kSlot, 0);
    pw::inject_fault(F::kNone);
    EXPECT_FALSE(outcome.completed) << c.label;
    const std::string log = log_text();
    EXPECT_NE(log.find(str::cat({"[STEP 1]: ", c.action})), std::string::npos) << log;
    EXPECT_NE(log.find(c.error), std::string::npos) << log;
    EXPECT_NE(log.find("RUN FAILED"), std::string::npos) << log;
  }

  void check_table(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
      script::free_document(kSlot);
      doc().path = "C:\\Scripts\\Task.zks";
      check_case(c);
    }
    script::free_document(kSlot);
    doc().path = "C:\\Scripts\\Task.zks";
    check_through_run(cases[0]);
  }

  uintptr_t window_ = 0, menu_window_ = 0;
};

TEST_F(WindowFaultsTest, WindowSteps) {
  const std::vector<Case> cases = {
      {"use window: no window is found", 3, "Use Window", {{"text", kTitle}}, {{F::kFind, kAll}},
       "Unable to find window 'Zelko Window Faults'"},
      {"use window, first: the direct look-up and the search find none", 3, "Use Window",
       {{"text", kTitle}, {"options", "Title,First"}}, {{F::kFind, kAll}}, "Unable to find window"},
      {"move window by title: not found", 3, "Move Window", {{"data", kTitle}, {"options", "Title"}, {"1", "10"}},
       {{F::kFind, kAll}}, "Unable to find window"},
      {"move window by handle: not a window", 3, "Move Window", {{"data", "@window"}, {"options", "Handle"}},
       {{F::kFind, kAll}}, "Unable to find window"},
      {"move window: the move is refused", 3, "Move Window",
       {{"data", "@window"}, {"options", "Handle"}, {"1", "10"}, {"2", "20"}}, {{F::kPlace}}, "Unable to move window"},
      {"resize window: the size is refused", 3, "Resize",
       {{"data", "@window"}, {"options", "Handle"}, {"1", "200"}, {"2", "150"}}, {{F::kPlace}},
       "Unable to resize window"},
      {"select menu item: the command cannot be posted", 5, "Select Menu Item", {{"text", "File;Open"}},
       {{F::kMessage, kAll}}, "Unable to send the command of menu"},
      // Calls whose failure the step rides out: activation the system refuses (it often
      // does, to keep the user's window in front), a text that a window does not give.
      {"use window, activate: activation refused", 3, "Use Window", {{"text", kTitle}, {"options", "Activate"}},
       {{F::kActivate, kAll}}, nullptr},
      {"get text: the window does not answer", 3, "Get Text", {{"data", "@window"}, {"options", "Handle"}},
       {{F::kText, kAll}, {F::kMessage, kAll}}, nullptr},
  };
  check_table(cases);
}

// Input that the system refuses part way through a key sequence or a click leaves nothing
// held: a refused release is sent again, and one that still cannot be sent is let go by the
// run's clean-up. Typing carries on past keys it could not send.
TEST_F(WindowFaultsTest, KeyboardAndMouseLeaveNothingHeld) {
  const std::vector<Case> cases = {
      {"type a capital: one input refused part way", 4, "Type", {{"text", "A"}}, {{F::kInput, 1, 3}}, nullptr},
      {"type with Shift held: the Shift release refused once", 4, "Type", {{"text", "{ShiftDown}a{ShiftUp}"}},
       {{F::kInput, 1, 3}}, nullptr},
      {"type a capital: the letter refused", 4, "Type", {{"text", "A"}}, {{F::kInput, 2, 1}}, nullptr},
      {"type: everything after the Shift press refused", 4, "Type", {{"text", "Ab"}}, {{F::kInput, kAll, 1}},
       nullptr},
      {"type ctrl+c: the Ctrl release refused once", 4, "Type", {{"text", "{ctrl}c{ctrlup}"}},
       {{F::kInput, 1, 3}}, nullptr},
      {"paste: the Ctrl release refused once", 4, "Text via Clipboard", {{"text", "pasted"}},
       {{F::kInput, 1, 3}}, nullptr},
      {"mouse click: the button release refused once", 6, "Mouse Click", {{"options", "Left Click"}},
       {{F::kInput, 1, 1}}, nullptr},
  };
  for (const Case& c : cases) {
    script::free_document(kSlot);
    doc().path = "C:\\Scripts\\Task.zks";
    check_case(c);
  }
}

}  // namespace
