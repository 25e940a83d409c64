/*
 * Drives the step engine in two ways. It calls engine::run_steps directly on the fixture's
 * document slot, and it runs whole runs on the run thread through start_run and stop_run. Each
 * test builds a document with add(), runs it, and checks the RunOutcome (completed, index,
 * steps_run), each step's run_result and run_count, and the exact log lines. Family-12 handlers
 * are swapped with replace_family_handler so that a step can choose the next step or ask for a
 * stop. RunThreadTest reads the log level and log file from settings, and it must wait for the run
 * to end before checking results or tearing down.
 */
#include <gtest/gtest.h>

#include <atomic>

#include "store/settings.h"
#include "run/shell.h"
#include "engine/step_loop.h"
#include "platform/clock.h"
#include "run_fixture.h"
#include "engine/run_thread.h"

namespace {

using EngineTest = RunFixture;
using script::kIgnored;
using script::kNotRun;
using script::kRunning;
using script::kSucceeded;

// Steps of this family give the failure path, so the onfail modes can be tested.
constexpr int kInternet = 11;  // every step of this family fails

// There are five steps and all of them succeed, so the outcome index ends at 5, the step count,
// with steps_run 5. Write to Log adds its text as a separate line, "%" included. A family-1 action
// logs "Unknown Action" but still counts as a success. A Delay with no duration logs an empty
// value.
TEST_F(EngineTest, RunsEveryKindOfSimpleStepAndLogsEach) {
  add("Comment", 16, "first");
  add("Label", 13, "here");
  add("Write to Log", 16, "free text 100%");
  add("Favorite Thing", 1);
  add("Delay", 7);
  engine::RunOutcome out = engine::run_steps(kSlot, 0);
  EXPECT_TRUE(out.completed);
  EXPECT_EQ(out.index, 5);
  EXPECT_EQ(out.steps_run, 5);
  std::vector<std::string> expected = {
      "[STEP 1]: Comment \"first\"",
      "[STEP 2]: Label \"here\"",
      "[STEP 3]: Write to Log \"free text 100%\"",
      "free text 100%",
      "[STEP 4]: Favorite Thing",
      "    Unknown Action (1) \"Favorite Thing\"",
      "[STEP 5]: Delay",
      "    Duration:  second(s)",
  };
  EXPECT_EQ(log_lines(), expected);
  // Every step is marked succeeded and counted once, the unknown-action one included.
  for (const script::Step& s : doc().steps) {
    EXPECT_EQ(s.run_result, kSucceeded) << s.action;
    EXPECT_EQ(s.run_count, 1) << s.action;
  }
}

// The disabled first step is logged as skipped, stays kNotRun and is not counted, so steps_run is
// 2 (steps 2 and 3).
TEST_F(EngineTest, HighLevelLogsSkippedStepsAndReturns) {
  add("Comment", 16);
  step(0).status = script::kDisabled;
  add("Comment", 16);
  add("Start Browser", kInternet);
  // Under "Ignore/Continue" the failure is logged with its mode and the step ends kIgnored instead
  // of stopping the run.
  doc().set(step(2).onfail, "Ignore/Continue");
  // Level 2 switches to the timed "(hh:mm:ss)" format with a Return line per step.
  run::set_log_level(2);
  engine::RunOutcome out = engine::run_steps(kSlot, 0);
  EXPECT_EQ(out.steps_run, 2);
  std::vector<std::string> expected = {
      "[STEP 1]: (SKIPPED) \"Comment\"",
      "[STEP 2] (hh:mm:ss):  Comment ",
      "    [STEP 2] Return: Success",
      "[STEP 3] (hh:mm:ss):  Start Browser ",
      "    [STEP 3] Return: Failure",
      "    Failure Mode: Ignore/Continue",
  };
  EXPECT_EQ(log_lines(), expected);
  EXPECT_EQ(step(0).run_result, kNotRun);
  EXPECT_EQ(step(2).run_result, kIgnored);
}

// A breakpoint on index 2 ends the run before that step, yet the run counts as completed: index 2,
// two steps run.
TEST_F(EngineTest, BreakpointEndsTheRunAsCompleted) {
  for (int k = 0; k < 4; ++k) add("Comment", 16);
  step(2).status = script::kBreakpoint;
  // This stale result shows that the breakpoint step is reset to kNotRun.
  step(2).run_result = kSucceeded;
  engine::RunOutcome out = engine::run_steps(kSlot, 0);
  EXPECT_TRUE(out.completed);
  EXPECT_EQ(out.index, 2);
  EXPECT_EQ(out.steps_run, 2);
  EXPECT_EQ(log_lines().back(), "[STEP 3]: <<BREAKPOINT>> \"Comment\"");
  EXPECT_EQ(step(2).run_result, kNotRun);
  EXPECT_EQ(step(3).run_result, kNotRun);
}

// The family-0 action is not known, so the run stops uncompleted at index 1. The log names slot 7
// and the 1-based step, and the step after it never runs.
TEST_F(EngineTest, UnknownActionEndsTheRun) {
  add("Comment", 16);
  add("No Such Action", 0);
  add("Comment", 16);
  engine::RunOutcome out = engine::run_steps(kSlot, 0);
  EXPECT_FALSE(out.completed);
  EXPECT_EQ(out.index, 1);
  EXPECT_EQ(log_lines().back(), "Invalid next step in File 7 at [STEP 2]!  Discontinuing Execution");
  EXPECT_EQ(step(2).run_result, kNotRun);
}

// Counts loop_back calls; the test that installs the handler resets it first.
int g_calls = 0;

// Comes back to itself twice, then goes on at step 4.
int loop_back(const engine::StepCall& call) {
  int index = call.index;
  ++g_calls;
  // Indices are 0-based. On calls 1 and 2 the step repeats itself (index 1); on call 3 it jumps to
  // index 3, step 4, which skips step 3.
  run::set_next_step(g_calls < 3 ? index : 3);
  return 1;
}

// Step 2 runs three times but is counted and logged once, so steps_run is 3: steps 1, 2 and 4.
TEST_F(EngineTest, OverrideChoosesTheNextStepAndARepeatIsLoggedOnce) {
  g_calls = 0;
  engine::replace_family_handler(12, loop_back);
  add("Comment", 16);
  add("Get Length", 12);
  add("Comment", 16, "jumped over");
  add("Comment", 16, "last");
  engine::RunOutcome out = engine::run_steps(kSlot, 0);
  EXPECT_EQ(out.steps_run, 3);
  EXPECT_EQ(step(1).run_count, 3);
  EXPECT_EQ(step(2).run_result, kNotRun);
  std::vector<std::string> expected = {"[STEP 1]: Comment", "[STEP 2]: Get Length",
                                       "[STEP 4]: Comment \"last\""};
  EXPECT_EQ(log_lines(), expected);
}

// Returning -1 ends the run; the log flags show 1/19/0.
int stop_run_handler(const engine::StepCall&) { return -1; }
// This handler asks for a stop yet returns 1, so the step runs to its end and the flags become
// 0/19/1.
int request_stop_handler(const engine::StepCall&) {
  run::request_stop();
  return 1;
}

// Each case stops at index 1. The -1 leaves an "Exit Run" step kSucceeded but any other action
// kRunning. The pending repeats are cleared to 0.
TEST_F(EngineTest, StopsAfterTheStepThatAskedForIt) {
  struct Case {
    const char* action;
    engine::Handler handler;
    const char* line;
    uint8_t result;
  } cases[] = {
      {"Exit Run", stop_run_handler, "Stopping run at [STEP 2]  Flags: 1/19/0", kSucceeded},
      {"Get Length", stop_run_handler, "Stopping run at [STEP 2]  Flags: 1/19/0", kRunning},
      {"Get Length", request_stop_handler, "Stopping run at [STEP 2]  Flags: 0/19/1", kRunning},
  };
  for (const Case& c : cases) {
    // SetUp is called again so that each case starts from a fresh document and an empty log.
    SetUp();
    engine::replace_family_handler(12, c.handler);
    add("Comment", 16);
    add(c.action, 12);
    add("Comment", 16);
    doc().run_repeats = 3;
    engine::RunOutcome out = engine::run_steps(kSlot, 0);
    EXPECT_FALSE(out.completed);
    EXPECT_EQ(out.index, 1);
    EXPECT_EQ(log_lines().back(), c.line);
    EXPECT_EQ(step(1).run_result, c.result) << c.action;
    EXPECT_EQ(step(2).run_result, kNotRun);
    EXPECT_EQ(doc().run_repeats, 0);
  }
}

// "Stop Silently" marks the failed step kHandled, logs "RUN FAILED" last and stops before step 2.
TEST_F(EngineTest, InternetStepsFailAndTheFailureModeDecides) {
  add("Start Browser", kInternet);
  doc().set(step(0).onfail, "Stop Silently");
  add("Comment", 16);
  engine::RunOutcome out = engine::run_steps(kSlot, 0);
  EXPECT_FALSE(out.completed);
  EXPECT_EQ(log_lines().back(), "RUN FAILED");
  EXPECT_EQ(step(0).run_result, script::kHandled);
  EXPECT_EQ(step(1).run_result, kNotRun);
}

TEST_F(EngineTest, InterStepDelayFollowsEachSuccess) {
  for (int k = 0; k < 3; ++k) add("Comment", 16);
  doc().inter_step_delay = 40;
  uint32_t start = platform::clock::tick_count();
  engine::run_steps(kSlot, 0);
  // The delay follows each of the three successes, 3 × 40 = 120 ticks; the bound of 110 leaves
  // slack for clock granularity.
  EXPECT_GE(platform::clock::tick_count() - start, 110u);
}

// 99999 is above 16 bits, so the packed argument must keep a start step wider than that alongside
// slot 7.
TEST(RunArgument, CarriesSlotAndLargeStartSteps) {
  int document = 0, start = 0;
  engine::unpack_run_argument(engine::pack_run_argument(7, 99999), &document, &start);
  EXPECT_EQ(document, 7);
  EXPECT_EQ(start, 99999);
}

// Whole runs on the run thread, through start_run and stop_run.
class RunThreadTest : public RunFixture {
 protected:
  void SetUp() override {
    RunFixture::SetUp();
    // Logging is forced off and the level set to 0, so the tests show that a run takes both its
    // level and its log file from the settings written below.
    shell::set_run_mode(0);
    run::force_log_off();
    // A run reads its level and its log file from the settings when it starts.
    settings::write_setting_number("*\\LogLevel", 2);
    // The path is written with leading spaces and quotes, and the run must read it in that form to
    // log into the fixture's file.
    settings::write_setting_text("*\\Logfile", "  \"" + log_path_ + "\"");
    run::set_log_level(0);
  }
  void TearDown() override {
    // Waiting first keeps a run still going from writing to the log or document after its settings
    // are deleted.
    wait_for_end();
    settings::delete_setting("*\\LogLevel");
    settings::delete_setting("*\\Logfile");
    RunFixture::TearDown();
  }
  bool start(int start_step = 0) {
    return engine::start_run(kSlot, 0, run::kCommandRun, false, start_step, 0);
  }
  // Waits until no run exists, repeats included.
  static bool wait_for_end(uint32_t ms = 5000) {
    uint32_t begin = platform::clock::tick_count();
    int quiet = 0;
    while (platform::clock::tick_count() - begin < ms) {
      quiet = engine::run_active() ? 0 : quiet + 1;
      if (quiet >= 5) return true;
      platform::clock::sleep_ms(10);
    }
    return false;
  }
  int count(const std::string& line) const {
    int n = 0;
    for (const std::string& l : log_lines()) n += l == line;
    return n;
  }
};

// Both refusals return false and start no run. The empty document shows one message box; the start
// step beyond the end shows no box and writes no log.
TEST_F(RunThreadTest, RefusesEmptyDocumentsAndStartsBeyondTheEnd) {
  EXPECT_FALSE(start());
  add("Comment", 16);
  EXPECT_FALSE(start(1));
  EXPECT_FALSE(engine::run_active());
  EXPECT_EQ(log_text(), "");
  EXPECT_EQ(boxes_, std::vector<std::string>{
                        "System Message|The file is empty.\n\nPlease add commands before using this feature."});
}

// The level is read before the header is written, so even the first run of a process that
// logs has its header.
TEST_F(RunThreadTest, WholeRunWithHeaderAndSummary) {
  add("Comment", 16, "one");
  add("Comment", 16, "two");
  // This preset result is replaced by kSucceeded when the run executes the step.
  step(0).run_result = kIgnored;
  ASSERT_TRUE(start(-1));
  ASSERT_TRUE(wait_for_end());
  std::vector<std::string> lines = log_lines();
  // The header and summary take 13 lines; only the lines that do not vary are checked.
  ASSERT_EQ(lines.size(), 13u) << log_text();
  EXPECT_EQ(lines[1], "---- START OF RUN ------------------------------------------");
  EXPECT_EQ(lines[4], "LOG LEVEL HIGH");
  EXPECT_EQ(lines[5], "[STEP 1] (hh:mm:ss):  Comment  \"one\"");
  EXPECT_EQ(lines[7], "[STEP 2] (hh:mm:ss):  Comment  \"two\"");
  EXPECT_EQ(lines[9], "Run Completed: \"C:\\Scripts\\Task.zks\"");
  EXPECT_EQ(lines[10], "Run Completed on [STEP 2] at hh:mm:ss   ELAPSED TIME: less than 1 second   STEPS RUN: 2 steps");
  EXPECT_EQ(lines[12], " ");
  EXPECT_EQ(step(0).run_result, kSucceeded);
}

TEST_F(RunThreadTest, RunStartForgetsTheLastFailedStep) {
  // The value is written under its full path and expected to be gone through the "*" form once a
  // run has started.
  settings::write_setting_number("SOFTWARE\\Zelko\\FailStep", 4);
  add("Comment", 16);
  ASSERT_TRUE(start());
  ASSERT_TRUE(wait_for_end());
  EXPECT_FALSE(settings::setting_exists("*\\FailStep"));
}

// Two repeats give three runs, each with its own header and end line. The counter drops once per
// run and is left at -1.
TEST_F(RunThreadTest, RepeatsRunAgainUntilUsedUp) {
  add("Comment", 16);
  doc().run_repeats = 2;
  ASSERT_TRUE(start());
  ASSERT_TRUE(wait_for_end());
  EXPECT_EQ(count("LOG LEVEL HIGH"), 3);
  EXPECT_EQ(count("==== END OF RUN ============================================"), 3);
  EXPECT_EQ(doc().run_repeats, -1);
}

// A 10-second Delay is interrupted within a second of stop_run. The huge repeat count is cleared
// to 0, and the single header proves that no repeat started.
TEST_F(RunThreadTest, StopRequestEndsALongDelayAndEndlessRepeats) {
  add("Delay", 7);
  doc().set(step(0).timeout, "10");
  doc().run_repeats = 2000000000;
  ASSERT_TRUE(start());
  platform::clock::sleep_ms(100);
  uint32_t asked = platform::clock::tick_count();
  engine::stop_run(kSlot, 0, false);
  ASSERT_TRUE(wait_for_end(2000));
  EXPECT_LT(platform::clock::tick_count() - asked, 1000u);
  EXPECT_EQ(count("Attempting to stop run..."), 1);
  EXPECT_EQ(count("Stopping run at [STEP 1]  Flags: 1/19/1"), 1);
  EXPECT_EQ(count("LOG LEVEL HIGH"), 1);
  EXPECT_EQ(doc().run_repeats, 0);
}

// stop_run with force true returns with no active run while the Freeze step is still running. Once
// its 0.4 s is over, the disowned step leads to no further step and no summary; "Run forcibly
// terminated" stays the last line.
TEST_F(RunThreadTest, ForcedStopDisownsAStepThatWillNotEnd) {
  add("Freeze", 7);
  doc().set(step(0).timeout, "0.4");
  add("Comment", 16, "never");
  ASSERT_TRUE(start());
  platform::clock::sleep_ms(100);
  engine::stop_run(kSlot, 0, true);
  EXPECT_FALSE(engine::run_active());
  platform::clock::sleep_ms(600);  // the freeze is over by now
  std::vector<std::string> lines = log_lines();
  EXPECT_EQ(lines.back(), "Run forcibly terminated");
  EXPECT_EQ(count("[STEP 2] (hh:mm:ss):  Comment  \"never\""), 0);
  EXPECT_EQ(count("Run Completed: \"C:\\Scripts\\Task.zks\""), 0);
}

// start_run accepts this run, and the thread then refuses the unknown action at the start step: it
// logs the error, shows a "Run Error" box and writes no completion line.
TEST_F(RunThreadTest, StartStepOfAnUnknownActionIsRefusedOnTheThread) {
  add("Mystery", 0);
  ASSERT_TRUE(start());
  ASSERT_TRUE(wait_for_end());
  EXPECT_EQ(count("Invalid [STEP 1] in \"C:\\Scripts\\Task.zks\"!"), 1);
  EXPECT_EQ(count("Run Completed: \"C:\\Scripts\\Task.zks\""), 0);
  EXPECT_EQ(boxes_, std::vector<std::string>{
                        "Run Error|Invalid [STEP 1] in \"C:\\Scripts\\Task.zks\"!\n\nDiscontinuing Execution"});
}

}  // namespace
