/*
 * Tests the system step actions by adding steps to the fixture's script and running them through
 * engine::dispatch_step. Each test then checks what the step touched: the variable store, text
 * registers, settings, the log, the environment, the clipboard or a file. Dispatch returns 1 on
 * success and 0 on failure, with run::step_error holding the message. PowerTest sets
 * ZELKO_NO_POWER so power steps never end the session, and CaptureTest owns a temporary bitmap
 * path that it clears before and after each test. Tests that need a screen or keyboard branch on
 * boxes_are_windows.
 */
#include <gtest/gtest.h>

#include "engine/dispatch.h"

#include <string>


#include "run/hooks.h"
#include "platform/clipboard.h"
#include "platform/environment.h"
#include "platform/power.h"
#include "vars/expand.h"
#include "vars_fixture.h"

namespace {

class SystemTest : public VarsFixture {
 protected:
  // Dereferences step_at without a check, so the index must name an existing step.
  static int run(int index) { return engine::dispatch_step(kSlot, index, *script::step_at(kSlot, index)); }
  // Adds a step and runs it at once.
  static int run_new(std::string_view action, std::string_view text = {}) {
    // add appends at the end, so the new step's index is step_count minus one.
    add(action, 16, text);
    return run(doc().step_count() - 1);
  }
  static int32_t setting(std::string_view name) { return settings::read_setting_number(name); }
};

TEST_F(SystemTest, SetVariableStoresTheTextAndNamesAreNotCaseSensitive) {
  // The name is written as "Count" but read back as "count", and the log line keeps the spelling
  // the step used.
  with_output("Set Variable", "Variable", "Count", "5");
  EXPECT_EQ(run(0), 1);
  EXPECT_EQ(variable("count"), "5");
  // Each log line is indented by four spaces and shows the name, then the value in quotes.
  EXPECT_EQ(log_lines(), std::vector<std::string>{"    Count = \"5\""});
  EXPECT_EQ(vars::ExpandText("%count", kSlot, 0), "5");
}

TEST_F(SystemTest, CreateAndUpdateAreSetVariable) {
  // Both action names, whatever their case, are dispatched as Set Variable.
  with_output("Create Thing", "Variable", "a", "1");
  with_output("update thing", "Variable", "b", "2");
  run(0);
  run(1);
  EXPECT_EQ(variable("a"), "1");
  EXPECT_EQ(variable("b"), "2");
}

TEST_F(SystemTest, SetVariableIntoARegisterLeavesTheRegistryAlone) {
  // "{3}" names text register 3, so the store stays empty and Delete Variable frees the register.
  with_output("Set Variable", "Variable", "{3}", "kept aside");
  with_output("Delete Variable", "Variable", "{3}");
  run(0);
  ASSERT_NE(vars::text_register(3), nullptr);
  EXPECT_EQ(*vars::text_register(3), "kept aside");
  EXPECT_EQ(vars::variable_count(), 0);
  run(1);
  EXPECT_EQ(vars::text_register(3), nullptr);
}

TEST_F(SystemTest, MissingNamesAreWarnedAbout) {
  for (const char* action : {"Set Variable", "Increment Variable", "Decrement Variable"})
    with_output(action, "Variable", "");
  with_output("Delete Variable", "Variable", "");
  for (int i = 0; i < 4; ++i) EXPECT_EQ(run(i), 1);
  // Four steps succeed but only three warnings are logged: Delete Variable with an empty name does
  // not warn.
  EXPECT_EQ(log_lines(), std::vector<std::string>(3, "    WARNING: No variable name provided"));
}

TEST_F(SystemTest, IncrementAndDecrement) {
  struct Case {
    const char* action;
    const char* before;  // nullptr: no variable
    const char* after;
  } cases[] = {
      {"Increment Variable", "7", "8"},
      {"Increment Variable", nullptr, "1"},
      {"Decrement Variable", "0", "-1"},
      {"Increment Variable", "2.5", "3.5"},
      {"Increment Variable", " 41 apples", "42"},
      {"Increment Variable", "16777215", "16777216"},
      // Counting goes on exactly where single precision would stop.
      {"Increment Variable", "16777216", "16777217"},
      {"Decrement Variable", "16777218", "16777217"},
  };
  for (const Case& c : cases) {
    vars::delete_variable("n");
    if (c.before) vars::write_variable("n", c.before);
    // "%n" refers to the variable, so its current value is read; " 41 apples" counts from its
    // leading number to give 42, and "2.5" keeps its fraction.
    with_output(c.action, "Variable", "%n");
    EXPECT_EQ(run(doc().step_count() - 1), 1);
    EXPECT_EQ(variable("n"), c.after) << c.action << " " << (c.before ? c.before : "(none)");
  }
}

TEST_F(SystemTest, IncrementWithoutAReferenceCountsFromZero) {
  vars::write_variable("n", "7");
  // Without the '%' the name is not a reference, so counting starts from zero and overwrites the
  // stored 7 with 1.
  with_output("Increment Variable", "Variable", "n");
  run(0);
  EXPECT_EQ(variable("n"), "1");
}

TEST_F(SystemTest, DeleteVariable) {
  for (const char* name : {"keep", "gone", "list[3]", "other"}) vars::write_variable(name, "x");
  // "%GONE" finds "gone" without regard to case, while "list[3]" is deleted by its plain name,
  // leaving keep and other.
  with_output("Delete Variable", "Variable", "%GONE");
  with_output("Delete Variable", "Variable", "list[3]");
  run(0);
  run(1);
  EXPECT_EQ(vars::variable_count(), 2);
  EXPECT_EQ(variable("keep"), "x");

  // An empty name deletes nothing (it would name the whole variables key).
  with_output("Delete Variable", "Variable", "");
  EXPECT_EQ(run(2), 1);
  EXPECT_EQ(vars::variable_count(), 2);

  vars::set_text_register(1, "r1");
  vars::set_text_register(9, "r9");
  with_output("Delete Variable", "Variable", "{0}");  // below 1 counts as 1
  run(3);
  EXPECT_EQ(vars::text_register(1), nullptr);
  EXPECT_NE(vars::text_register(9), nullptr);

  // With the All option an empty name clears every variable and every text register.
  script::Step& all = with_output("Delete Variable", "Variable", "");
  doc().set(all.options, "All");
  run(4);
  EXPECT_EQ(vars::variable_count(), 0);
  EXPECT_EQ(vars::text_register(9), nullptr);
}

TEST_F(SystemTest, SetEnvironmentVariableSetsRemovesAndRenamesTheOutput) {
  const std::string user = "HKEY_CURRENT_USER\\Environment\\ZELKO_PATHX";
  const std::string machine =
      "HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Environment\\"
      "ZELKO_PATHX";
  with_output("Set Environment Variable", "Variable", "ZELKO_PATHX", "C:\\x");
  // Empty text removes the variable that the first step set.
  with_output("Set Environment Variable", "Variable", "%ZELKO_PATHX%", "");
  ASSERT_EQ(run(0), 1);
  std::string value;
  EXPECT_TRUE(platform::environment::get_variable("ZELKO_PATHX", &value));
  EXPECT_EQ(value, "C:\\x");
  EXPECT_EQ(registry::read_text(user), "C:\\x");
  // The machine key may need administrator rights, so its removal is only checked when the write
  // got through.
  bool machine_written = registry::read_text(machine) == "C:\\x";  // may need rights
  // After running, the step's output target holds the reference form "%ZELKO_PATHX%".
  EXPECT_EQ(step(0).output_target, "%ZELKO_PATHX%");

  ASSERT_EQ(run(1), 1);
  EXPECT_FALSE(platform::environment::get_variable("ZELKO_PATHX", &value));
  // registry::test gives 0 once the value is gone.
  EXPECT_EQ(registry::test(user), 0u);
  if (machine_written) {
    EXPECT_EQ(registry::test(machine), 0u);
  }
  EXPECT_EQ(step(1).output_target, "%ZELKO_PATHX%");
}

TEST_F(SystemTest, SetEnvironmentVariableWithoutANameFails) {
  // "%%" reduces to an empty name, so the step fails instead of writing the key's default value.
  with_output("Set Environment Variable", "Variable", "%%", "v");
  EXPECT_EQ(run(0), 0);
  EXPECT_EQ(run::step_error(), "No environment variable name provided");
  EXPECT_NE(registry::read_text("HKEY_CURRENT_USER\\Environment\\"), "v");  // not the default value
}

TEST_F(SystemTest, SetStepDelay) {
  script::Step& s = add("Set Step Delay", 16);
  // The timeout "250 ms" becomes a delay of 250 for this run and is saved under the "-6" setting.
  doc().set(s.timeout, "250 ms");
  EXPECT_EQ(run(0), 1);
  EXPECT_EQ(doc().inter_step_delay, 250);
  EXPECT_EQ(setting("*\\InterStepDelay-6"), 250);

  // With Global the delay is also saved under the plain InterStepDelay setting.
  script::Step& g = add("Set Step Delay", 16, "75");  // no timeout: the text
  doc().set(g.options, "Global");
  run(1);
  EXPECT_EQ(doc().inter_step_delay, 75);
  EXPECT_EQ(setting("*\\InterStepDelay-6"), 75);
  EXPECT_EQ(setting("*\\InterStepDelay"), 75);
}

TEST_F(SystemTest, SettingChangeStopLogAndHighlight) {
  run::set_log_level(2);
  script::Step& stop = add("Zelko Setting Change", 16, "Stop");
  // The key "A" becomes code 65, saved as "65|0" and logged in decimal and in hex (41).
  doc().set(stop.value[0], "A");
  run(0);
  EXPECT_EQ(run::stop_key(), 65);
  EXPECT_EQ(settings::read_setting_text("*\\Accelerators\\Stop"), "65|0");
  EXPECT_EQ(log_lines().back(), "    gcStopKey: 65, 41");
  // Restores the default stop key so that later tests start from it.
  run::set_stop_key(run::kDefaultStopKey);

  struct Case {
    const char* text;
    const char* options;
    const char* setting;
    int value;
  } cases[] = {
      {"Log", "OFF", "*\\LogLevel", 0}, {"Log", "ON", "*\\LogLevel", 1},
      {"Log", "HI", "*\\LogLevel", 2},  {"Log", "loud", "*\\LogLevel", 0},
      {"Highlight", "OFF", "*\\HiliteRunningStep", 0},
      {"Highlight", "", "*\\HiliteRunningStep", 1},
  };
  for (const Case& c : cases) {
    script::Step& s = add("Zelko Setting Change", 16, c.text);
    doc().set(s.options, c.options);
    run(doc().step_count() - 1);
    EXPECT_EQ(setting(c.setting), c.value) << c.text << " " << c.options;
    if (std::string_view(c.text) == "Log") {
      EXPECT_EQ(run::log_level(), c.value) << c.options;
    }
  }
}

// A run-tracking display that only notes what it was asked.
struct TrackingProbe {
  // The first callback stores the placement and marks the probe open, the third closes it and the
  // fourth reports whether it is open; the text callback ignores its input.
  static inline bool open = false;
  static inline run::RunTrackingPlacement where;
  static constexpr run::RunTrackingDisplay display = {
      [](const run::RunTrackingPlacement& w) { open = true, where = w; },
      [](std::string_view) {},
      [] { open = false; },
      [] { return open; },
  };
};

TEST_F(SystemTest, SettingChangeTrackOpensAndClosesTheTrackingWindow) {
  run::set_run_tracking_display(&TrackingProbe::display);
  // A stored X of 40 must reach the placement passed to the display.
  settings::write_setting_number("*\\RunTrackingX", 40);
  // With no fill colour setting, the placement falls back to 0xECFFEC.
  settings::delete_setting("SOFTWARE\\Zelko\\Colors\\ResultSuccessFill");
  add("Zelko Setting Change", 16, "Track");
  script::Step& off = add("Zelko Setting Change", 16, "Track");
  doc().set(off.options, "OFF");
  run(0);
  EXPECT_TRUE(TrackingProbe::open);
  EXPECT_EQ(TrackingProbe::where.x, 40);
  EXPECT_EQ(TrackingProbe::where.fill_colour, 0xECFFECu);
  EXPECT_EQ(setting("*\\RunTrackingShow"), 1);
  run(1);
  EXPECT_FALSE(TrackingProbe::open);
  EXPECT_EQ(setting("*\\RunTrackingShow"), 0);
  // Detaches the probe, whose callbacks would otherwise outlive this test's use of them.
  run::set_run_tracking_display(nullptr);
}

TEST_F(SystemTest, WriteToOutputAndLog) {
  run::set_log_level(0);
  // The pane receives the text with CRLF appended, and the '%' is kept as written.
  EXPECT_EQ(run_new("Write to Output", "to the pane 100%"), 1);
  EXPECT_EQ(debug_texts, std::vector<std::string>{"to the pane 100%\r\n"});
  // The log gets the line even at log level 0, and "%s" is not taken as a format.
  EXPECT_EQ(run_new("Write to Log", "logged %s whatever the level"), 1);
  EXPECT_EQ(log_text(), "logged %s whatever the level\r\n");
}

TEST_F(SystemTest, Clipboard) {
  std::string text;
  EXPECT_EQ(run_new("Set Clipboard Text", "on the clipboard"), 1);
  ASSERT_TRUE(platform::clipboard::get_text(&text));
  EXPECT_EQ(text, "on the clipboard");
  EXPECT_EQ(run_new("Clear Clipboard"), 1);
  ASSERT_TRUE(platform::clipboard::get_text(&text));
  EXPECT_EQ(text, "");
}

TEST_F(SystemTest, PasteClipboardNeedsAKeyboard) {
  // With a real keyboard the paste succeeds; without one the step fails with the message below.
  if (boxes_are_windows()) {
    EXPECT_EQ(run_new("Paste Clipboard"), 1);
    return;
  }
  EXPECT_EQ(run_new("Paste Clipboard"), 0);
  EXPECT_EQ(run::step_error(), "No keyboard to send keys to on this system");
}

class PowerTest : public SystemTest {
 protected:
  void SetUp() override {
    SystemTest::SetUp();
    std::string error;
    // Asserting here stops the test before any power step can run if the variable cannot be set.
    ASSERT_TRUE(platform::environment::set_variable("ZELKO_NO_POWER", "1", &error));
  }
  void TearDown() override {
    platform::environment::set_variable("ZELKO_NO_POWER", "", nullptr);
    SystemTest::TearDown();
  }
};

TEST_F(PowerTest, LogoffRestartAndShutdownAreLoggedAndRouted) {
  // Never go on without the seam: these steps would end the session for real.
  ASSERT_TRUE(platform::power::disabled_for_tests());
  // The comment takes step 1, so the three power steps log as Steps 2 to 4, and Restart logs as
  // "Rebooting".
  add("Comment", 16);
  for (const char* action : {"Logoff", "Restart", "Shutdown"}) EXPECT_EQ(run_new(action), 1);
  EXPECT_EQ(log_lines(), (std::vector<std::string>{"Logoff at [Step 2]...",
                                                   "Rebooting at [Step 3]...",
                                                   "Shutdown at [Step 4]..."}));
}

// The call interpreter is reached (its own tests are in programs_test.cpp and calls_test.cpp).
TEST_F(SystemTest, WindowsApiCallsTheInterpreter) {
  // The error shows that the call is looked up under the name with "ExA" appended.
  EXPECT_EQ(run_new("Windows API", "%r = ZelkoNoSuchFunction()"), 0);
  EXPECT_EQ(run::step_error(), "The function call \"ZelkoNoSuchFunctionExA\" could not be located");
}

TEST_F(SystemTest, UnknownNamesSucceedAndCommentsDoNothing) {
  EXPECT_EQ(run_new("Something Else"), 1);
  EXPECT_EQ(run_new("Comment", "%x {TAB}"), 1);
  EXPECT_EQ(log_text(), "");
}

class CaptureTest : public SystemTest {
 protected:
  void SetUp() override {
    SystemTest::SetUp();
    path_ = platform::fs::temp_folder() + "zelko_capture_test.bmp";
    // Removing any earlier file means a stale bitmap cannot make the test pass.
    platform::fs::remove_file(path_);
  }
  void TearDown() override {
    platform::fs::remove_file(path_);
    SystemTest::TearDown();
  }
  // Reads a little-endian 32-bit value starting at byte offset at.
  static uint32_t le32(const std::string& d, size_t at) {
    return uint32_t(uint8_t(d[at])) | uint32_t(uint8_t(d[at + 1])) << 8 |
           uint32_t(uint8_t(d[at + 2])) << 16 | uint32_t(uint8_t(d[at + 3])) << 24;
  }
  std::string path_;
};

TEST_F(CaptureTest, AnAreaOfTheScreenToABitmapFile) {
  script::Step& s = with_output("Image Capture", "File", path_);
  doc().set(s.options, "Area");
  doc().set(s.value[0], "10,20");
  // The size "30,2*8" is evaluated, so the bitmap must be 30 wide and 16 high.
  doc().set(s.value[1], "30,2*8");
  if (!boxes_are_windows()) {
    EXPECT_EQ(run(0), 0);
    EXPECT_EQ(run::step_error(), "no screen to capture on this system");
    return;
  }
  ASSERT_EQ(run(0), 1) << run::step_error();
  std::string data;
  ASSERT_TRUE(platform::fs::read_file(path_, &data));
  ASSERT_GE(data.size(), 54u);
  EXPECT_EQ(data.substr(0, 2), "BM");
  // A BMP file starts with "BM" and holds its file size at offset 2, its width at 18 and its
  // height at 22, inside a header of at least 54 bytes.
  EXPECT_EQ(le32(data, 2), data.size());
  EXPECT_EQ(le32(data, 18), 30u);  // width
  EXPECT_EQ(le32(data, 22), 16u);  // height
}

}  // namespace
