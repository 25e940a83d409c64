/*
 * Tests how the engine handles a failed step under each failure mode, mostly by calling
 * engine::apply_failure_mode directly on a four-step script built by failing_script. That call
 * returns the index of the next step to run, or a negative number to stop the run; it also sets
 * the step's run_result and writes the mode line, the failure report and the mode's own lines to
 * the run log. Retry and timeout go through engine::run_steps. Other tests cover error-box
 * throttling under a fake clock, how error text enters the report, log levels, Delay and IF steps,
 * counting failures in a text register, and the screenshot file name.
 */
#include <gtest/gtest.h>

#include "engine/step_loop.h"
#include "platform/clock.h"
#include "run_fixture.h"
#include "store/settings.h"
#include "base/str.h"
#include "vars/expand.h"
#include "vars/store.h"
#include "run/step_log.h"

namespace {

// Family number passed to add() for every "Start Browser" step, the step each failing script
// begins with.
constexpr int kInternet = 11;

// Adds one script builder to RunFixture. The tests reach the document, steps, run log and recorded
// message boxes through RunFixture's helpers add, doc, step, log_lines and boxes_.
class FailureTest : public RunFixture {
 protected:
  // Steps 1-4: a failing step with the given mode and target, a "Label" step End, a comment
  // and a disabled "Label" step Hidden.
  void failing_script(std::string_view mode, std::string_view target = {}) {
    add("Start Browser", kInternet, "http://x");
    doc().set(step(0).onfail, mode);
    doc().set(step(0).onfail_target, target);
    // The "End" label at index 1. The table's lowercase target "end" lands here (STEP 2), so label
    // names match whatever their case.
    add("Label", 13, "End");
    // The comment at index 2 is where the target "{step 3}" lands: a target written as {step N}
    // picks step N by its number, not by a label.
    add("Comment", 16);
    add("Label", 13, "Hidden");
    // Disabling index 3 is why jumps to "Hidden" and to "{STEP 4}" both report "not found" and
    // stop the run.
    step(3).status = script::kDisabled;
  }
};

// The report that every failure mode but "Ignore" writes, as it stands in the log.
std::vector<std::string> report_lines() {
  // "Time: hh:mm" is the masked form that failure_lines puts in place of the real time. "Step: 1"
  // is index 0 counted from one, and the Action line keeps its trailing space.
  return {"Failure during Run", "", "File: Task.zks", "Step: 1", "Time: hh:mm",
          "Action: \"Start Browser\" "};
}

std::string masked_minutes(std::string line) {
  // rfind with position 0 is a starts-with test. The whole line is replaced, so the comparison
  // never depends on the clock.
  if (line.rfind("Time: ", 0) == 0) return "Time: hh:mm";
  return line;
}

// The log without its first line (the step's own), the report's time masked.
std::vector<std::string> failure_lines(const std::vector<std::string>& log, size_t from = 1) {
  // The default of 1 skips the step's own line written by run::log_step. Tests that call
  // apply_failure_mode without log_step pass 0.
  std::vector<std::string> out;
  for (size_t k = from; k < log.size(); ++k) out.push_back(masked_minutes(log[k]));
  return out;
}

TEST_F(FailureTest, EachModeDecidesWhereTheRunGoes) {
  // One failure mode and what it must do. next is the index apply_failure_mode returns, where -1
  // stops the run, and result is the step's run_result afterwards.
  struct Case {
    const char* mode;
    const char* target;
    int next;
    uint8_t result;
    std::vector<std::string> after_report;  // nullopt-like: {"-"} means no report at all
  } cases[] = {
      {"ignore", "", 1, script::kIgnored, {"-"}},
      {"Stop Silently", "", -1, script::kHandled, {"RUN FAILED"}},
      {"Some Other Words", "", -1, script::kHandled, {"RUN FAILED"}},
      {"Display Error and Continue", "", 1, script::kHandled, {}},
      {"", "", -1, script::kHandled, {"RUN FAILED"}},
      {"Ask to Continue", "", 1, script::kHandled, {"    User chose to CONTINUE"}},
      {"Jump to Label", "end", 1, script::kHandled, {"    Jumping to label \"end\" [Task.zks - STEP 2]"}},
      {"Jump to Label", "{step 3}", 2, script::kHandled, {"    Jumping to label \"{step 3}\" [Task.zks - STEP 3]"}},
      {"Jump to Label", "Hidden", -1, script::kHandled, {"    Label \"Hidden\" not found", "RUN FAILED"}},
      {"Jump to Label", "{STEP 4}", -1, script::kHandled, {"    Label \"{STEP 4}\" not found", "RUN FAILED"}},
      {"Restart", "", 0, script::kHandled, {"    Restarting Run at at [Step 1]", "[STEP 1]: Start Browser \"http://x\""}},
      {"Variable", "", 1, script::kHandled, {}},
      {"Run Program", "/no/such/program --flag", -1, script::kHandled,
       {"    Running program: [/no/such/program --flag]", "    Unable to start program \"/no/such/program --flag\"", "RUN FAILED"}},
  };
  for (const Case& c : cases) {
    // SetUp runs again for each case, so every case starts from an empty script and log. The
    // fixture already ran it once before the first case.
    SetUp();
    failing_script(c.mode, c.target);
    // Writes the step's own line first, as the step loop would, so the mode line is the second
    // line of the log.
    run::log_step(kSlot, 0);
    int next = engine::apply_failure_mode(kSlot, 0);
    EXPECT_EQ(next, c.next) << c.mode << " " << c.target;
    EXPECT_EQ(step(0).run_result, c.result) << c.mode;
    // The mode is logged as written, even when it is unknown ("Some Other Words" stops like Stop
    // Silently), and an empty mode is logged as "(no failure mode selected)".
    std::vector<std::string> expected = {"    Failure Mode: " + std::string(*c.mode ? c.mode : "(no failure mode selected)")};
    // The {"-"} sentinel marks the one case, "ignore", that writes no report. Every other mode
    // gets the report, then its own lines.
    if (c.after_report != std::vector<std::string>{"-"}) {
      for (const std::string& l : report_lines()) expected.push_back(l);
      for (const std::string& l : c.after_report) expected.push_back(l);
    }
    EXPECT_EQ(failure_lines(log_lines()), expected) << c.mode << " " << c.target;
  }
}

TEST_F(FailureTest, TheLastFailedStepIsKeptUnlessTheModeJumps) {
  failing_script("Jump to Label", "End");
  // A second failing step, at index 4, whose mode does not jump.
  add("Start Browser", kInternet);
  doc().set(step(4).onfail, "Stop Silently");
  // Clears the setting first, so the check below shows the jump mode wrote nothing.
  settings::delete_setting("SOFTWARE\\Zelko\\FailStep");
  engine::apply_failure_mode(kSlot, 0);
  EXPECT_FALSE(settings::setting_exists("SOFTWARE\\Zelko\\FailStep"));
  engine::apply_failure_mode(kSlot, 4);
  // Index 4 is stored counted from one, as 5.
  EXPECT_EQ(settings::read_setting_number("SOFTWARE\\Zelko\\FailStep"), 5);
  // Removed again so the value does not outlive the test.
  settings::delete_setting("SOFTWARE\\Zelko\\FailStep");
}

TEST_F(FailureTest, RetryRunsTheStepOnceMoreForEachAllowedRetry) {
  // "2 times" allows two retries after the first try, so three tries in all before the run fails.
  failing_script("Retry", "2 times");
  // Goes through the step loop, because retrying is the loop's work and not apply_failure_mode's.
  engine::RunOutcome out = engine::run_steps(kSlot, 0);
  EXPECT_FALSE(out.completed);
  std::vector<std::string> lines = log_lines();
  int tries = 0, retries = 0, failed = 0;
  for (const std::string& l : lines) {
    // Each comparison adds 0 or 1. The step's own line appears once per try.
    tries += l == "[STEP 1]: Start Browser \"http://x\"";
    retries += l.rfind("    Retrying step (retry ", 0) == 0;
    failed += l == "RUN FAILED";
  }
  EXPECT_EQ(tries, 3);
  EXPECT_EQ(retries, 2);
  EXPECT_EQ(failed, 1);
  EXPECT_EQ(lines.back(), "RUN FAILED");
  // The last retry names its number and the allowed count.
  EXPECT_NE(std::find(lines.begin(), lines.end(), "    Retrying step (retry 2 of 2 times)"), lines.end());
}

TEST_F(FailureTest, TimeoutTriesTheStepAgainUntilItHasPassed) {
  failing_script("Stop Silently");
  // A timeout of "0.3" seconds makes the loop run the failing step again until that time has
  // passed.
  doc().set(step(0).timeout, "0.3");
  uint32_t start = platform::clock::tick_count();
  engine::run_steps(kSlot, 0);
  // Elapsed ticks are compared in milliseconds; the bound is 290 rather than 300.
  EXPECT_GE(platform::clock::tick_count() - start, 290u);
  EXPECT_GT(step(0).run_count, 1);
  std::vector<std::string> lines = log_lines();
  EXPECT_EQ(lines.front(), "[STEP 1]: Start Browser \"http://x\"");
  // run_count shows several tries, yet the step's own line is logged once: tries under a timeout
  // add no log lines.
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "[STEP 1]: Start Browser \"http://x\""), 1);
  EXPECT_EQ(lines[1], "    Failure Mode: Stop Silently");
}

TEST_F(FailureTest, ErrorBoxesWithin250msShowOnce) {
  failing_script("Error and Continue");
  // From here on sleep_ms only advances the fake clock, so the 249 and 251 ms gaps are exact.
  platform::clock::use_fake_clock(1000000);
  engine::apply_failure_mode(kSlot, 0);
  platform::clock::sleep_ms(249);
  // 249 ms after the first box, inside the 250 ms window, so no second box is shown.
  engine::apply_failure_mode(kSlot, 0);
  platform::clock::sleep_ms(251);
  // 500 ms after the first box and 251 ms after the suppressed call, so this box is outside the
  // window whichever call the window is measured from.
  engine::apply_failure_mode(kSlot, 0);
  // Restored before the ASSERT, which would otherwise return early and leave the fake clock for
  // later tests.
  platform::clock::use_system_clock();
  ASSERT_EQ(boxes_.size(), 2u);
  // A recorded box is its title, a '|', then its text. The box uses tabs where the log uses
  // spaces, and only its start is checked because the time follows.
  EXPECT_EQ(boxes_[0].rfind("Task.zks - Step 1|Failure during Run\n\nFile:\tTask.zks\nStep:\t1\nTime:\t", 0), 0u)
      << boxes_[0];
}

TEST_F(FailureTest, ErrorTextGoesIntoTheReportWithoutPercentSigns) {
  failing_script("Stop Silently");
  // Holds both a "%s" and a trailing '%', to show every percent sign is removed.
  run::set_step_error("Window \"%s\" not found 100%");
  engine::apply_failure_mode(kSlot, 0);
  std::vector<std::string> lines = failure_lines(log_lines(), 0);
  ASSERT_GE(lines.size(), 8u);
  EXPECT_EQ(lines[6], "Action: \"Start Browser\" ");
  // Index 0 is the mode line and 1 to 6 are the report's first lines, so the error comes last,
  // after "Error:" and two spaces, with "%s" turned into "s" and "100%" into "100".
  EXPECT_EQ(lines[7], "Error:  Window \"s\" not found 100");
  // The error is cleared once reported, so it cannot reach the next step's report.
  EXPECT_EQ(run::step_error(), "");
}

TEST_F(FailureTest, LongErrorTextIsLoggedOnItsOwnLine) {
  failing_script("Stop Silently");
  std::string error(400, 'e');
  run::set_step_error(error);
  engine::apply_failure_mode(kSlot, 0);
  std::vector<std::string> lines = failure_lines(log_lines(), 0);
  ASSERT_GE(lines.size(), 3u);
  // A 400-character error goes on its own line before the report instead of after "Error:".
  EXPECT_EQ(lines[1], error);
  EXPECT_EQ(lines[2], "Failure during Run");
  EXPECT_EQ(lines.back(), "RUN FAILED");
}

TEST_F(FailureTest, FailureLogFlagWritesTheReportAtLevelZero) {
  failing_script("Stop Silently");
  // onfail_log asks for the report even when the log level would hide it.
  step(0).onfail_log = 1;
  run::set_log_level(0);
  engine::apply_failure_mode(kSlot, 0);
  // The level is set back afterwards, so the flag changes no later logging.
  EXPECT_EQ(run::log_level(), 0);
  std::vector<std::string> expected = report_lines();
  // At level 0 only the report is written: no mode line and no "RUN FAILED".
  EXPECT_EQ(failure_lines(log_lines(), 0), expected);
}

TEST_F(FailureTest, DelayStepsStopWithoutAReport) {
  add("Delay", 7);
  doc().set(step(0).onfail, "Ignore");
  // A Delay step stops the run even with "Ignore".
  EXPECT_LT(engine::apply_failure_mode(kSlot, 0), 0);
  // Its result is left at kRunning, and the only log line is the run's end.
  EXPECT_EQ(step(0).run_result, script::kRunning);
  EXPECT_EQ(log_lines(), std::vector<std::string>{"RUN FAILED"});
}

TEST_F(FailureTest, FalseIfGoesToItsElseUnlessItIsAQuickCheck) {
  add("IF Text", 14);
  doc().set(step(0).onfail, "Stop Silently");
  // An inner IF with its own ELSE and END IF, which the search for the outer ELSE must step over.
  add("IF File Exists", 14);       // a nested block
  add("ELSE", 14);
  add("END IF", 14);
  add("Comment", 16);
  step(4).status = script::kDisabled;
  add("ELSE", 14);
  // Index 5 is the outer ELSE: the inner block at 1 to 3 and the disabled comment at 4 are passed
  // over. The log counts from one, as [Step 6].
  EXPECT_EQ(engine::apply_failure_mode(kSlot, 0), 5);
  EXPECT_EQ(step(0).run_result, script::kIgnored);
  EXPECT_EQ(log_lines(), std::vector<std::string>{"    Jumping to next ELSE/END IF statement: [Step 6]"});
  // With "Quick Check" in its options the IF's failure mode applies instead, here Stop Silently.
  doc().set(step(0).options, "Equals,Quick Check");
  EXPECT_LT(engine::apply_failure_mode(kSlot, 0), 0);
  EXPECT_EQ(step(0).run_result, script::kHandled);
}

TEST_F(FailureTest, VariableModeCountsFailuresInATextRegister) {
  failing_script("Variable", "{3}");
  vars::set_text_register(3, "41");
  // The expected text is worked out the same way, from the register's leading number: "41" gives
  // 41, plus one, "42".
  std::string counted = str::num(str::leading_number(vars::ExpandText("{3}", kSlot, 0)) + 1);
  EXPECT_EQ(engine::apply_failure_mode(kSlot, 0), 1);
  ASSERT_NE(vars::text_register(3), nullptr);
  EXPECT_EQ(*vars::text_register(3), counted);
  EXPECT_EQ(log_lines().back(), "    Incrementing variable '{3}' = " + counted);
  // Freed so the register does not carry into later tests.
  vars::free_text_register(3);
}

TEST(ScreenshotPath, NamedAfterTheLogFile) {
  platform::clock::LocalTime at{2024, 3, 7, 9, 5, 2, 0, 4};
  // The log file's extension is dropped. The name gains " [Step N] FAILURE ", the local time as
  // year-month-day_hourminutesecond with zero padding, and ".bmp".
  EXPECT_EQ(engine::screenshot_path("C:\\Logs\\TaskLog.txt", 12, at),
            "C:\\Logs\\TaskLog [Step 12] FAILURE 2024-03-07_090502.bmp");
  // The dot in the folder "v1.2" is not taken as an extension, because the file part "log" has
  // none.
  EXPECT_EQ(engine::screenshot_path("C:\\v1.2\\log", 1, at), "C:\\v1.2\\log [Step 1] FAILURE 2024-03-07_090502.bmp");
}

}  // namespace
