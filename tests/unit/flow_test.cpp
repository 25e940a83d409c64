/*
 * Builds small scripts in memory and runs them through engine::run_steps to check the flow steps:
 * IF/ELSE blocks, For, text, file, folder, file-line and registry loops, labels, GOSUB/GOTO, run
 * repeats and exits. Checks are made against log lines, step results and engine state. Steps added
 * with family 16 are routed to a static probe that records each visit into a shared static vector,
 * then calls an optional callback so a test can stop the run or edit a step mid-run. SetUp clears
 * all of this shared state, and fresh() repeats TearDown then SetUp so each row of a table test
 * starts clean. Log step numbers are 1-based, while step() and the scan functions take 0-based
 * indexes.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <regex>

#include "store/registry.h"
#include "run/shell.h"
#include "engine/step_loop.h"
#include "run/blocks.h"
#include "run/flow_state.h"
#include "platform/fs.h"
#include "run_fixture.h"
#include "script/catalogue.h"
#include "vars/store.h"

namespace {

// Scripts of flow and IF steps run in memory. "Comment" steps are probes: each records its
// step number, the innermost loop counter and text register 1 (where loops put their items).
class FlowTest : public RunFixture {
 protected:
  // One probe hit: the 1-based step number, the innermost loop counter (0 when no loop is open, as
  // the step after each For loop shows), and the text of register 1 (empty when the register is
  // unset).
  struct Visit {
    int step;
    float loop;
    std::string item;
  };

  // The base fixture is set up first so the later resets act on the new script.
  // replace_family_handler makes every family-16 step call probe. Run mode and exit code are reset
  // so an exit from an earlier case cannot leak into this one.
  void SetUp() override {
    RunFixture::SetUp();
    run::reset_flow_state(kSlot);
    vars::free_all_text_registers();
    visits().clear();
    on_visit() = nullptr;
    engine::replace_family_handler(16, probe);
    shell::set_run_mode(0);
    shell::set_exit_code(shell::kNoExitCode);
  }
  // on_visit is cleared first so a callback holding a test's locals is never called after the test
  // body ends.
  void TearDown() override {
    on_visit() = nullptr;
    vars::free_all_text_registers();
    run::reset_flow_state(kSlot);
    shell::set_exit_code(shell::kNoExitCode);
    RunFixture::TearDown();
  }

  // A new script for the next case of a table.
  void fresh() {
    // TearDown must come before SetUp so the old script and log are dropped; table tests rely on
    // path() and log_lines() showing only the current row.
    TearDown();
    SetUp();
  }

  // Function-local statics let the static probe reach them without a fixture pointer; they outlive
  // each test, which is why SetUp clears them.
  static std::vector<Visit>& visits() {
    static std::vector<Visit> v;
    return v;
  }
  // Runs at each probe after it has recorded its visit (the number of visits so far).
  static std::function<void(size_t)>& on_visit() {
    // An empty function means the probe takes no extra action.
    static std::function<void(size_t)> f;
    return f;
  }
  // Converts the 0-based call.index to the 1-based step number used in the log. counter stays 0
  // when innermost_loop_counter finds no open loop. The visit is pushed before the callback runs,
  // so the count it receives includes the current visit. Returning kSuccess lets the run go on
  // unless the callback requested a stop.
  static int probe(const engine::StepCall& call) {
    int slot = call.slot, index = call.index;
    float counter = 0;
    run::innermost_loop_counter(slot, &counter);
    const std::string* item = vars::text_register(1);
    visits().push_back({index + 1, counter, item ? *item : std::string()});
    if (on_visit()) on_visit()(visits().size());
    return run::kSuccess;
  }

  // A step with the family the catalogue gives its action.
  static script::Step& flow(std::string_view action, std::string_view text = {}, std::string_view options = {}) {
    // The family comes from the catalogue so the engine sends the step to its real flow handler;
    // only probe steps use family 16 directly.
    catalogue::Entry entry;
    catalogue::lookup_action(action, &entry);
    script::Step& s = add(action, entry.family, text);
    doc().set(s.options, options);
    return s;
  }
  static void probe_step() { add("Comment", 16); }
  // "IF Text" with non-empty text evaluates TRUE and with empty text false, as the first IF test's
  // log shows ([] against [x] evaluated TRUE).
  static void if_true() { flow("IF Text", "x"); }
  static void if_false() { flow("IF Text", ""); }
  static void label(std::string_view name) { flow("Label", name); }
  // Loop steps write each pass's item into variable {1}, which the probe reads back as text
  // register 1.
  static void output_to_register(script::Step& s) {
    doc().set(s.output, "Variable");
    doc().set(s.output_target, "{1}");
  }
  // The limit goes in the step text, the start in value[0] and the increment in value[1];
  // for_loop("3", "1", "1") gives counters 1, 2, 3.
  static script::Step& for_loop(std::string_view limit, std::string_view from, std::string_view by) {
    script::Step& s = flow("Start 'For' Loop", limit);
    doc().set(s.value[0], from);
    doc().set(s.value[1], by);
    output_to_register(s);
    return s;
  }

  // The step numbers in the order the run came to them.
  std::vector<int> path() const {
    // The ^ anchor matches only the unindented step header lines, so indented notes are skipped;
    // "[STEP 5]: END IF" yields 5. The regex is static so it is built once.
    static const std::regex step_line(R"(^\[STEP (\d+)\]:)");
    std::vector<int> steps;
    std::smatch m;
    for (const std::string& line : log_lines())
      if (std::regex_search(line, m, step_line)) steps.push_back(std::stoi(m[1]));
    return steps;
  }
  // rfind(prefix, 0) == 0 is a starts-with test; most prefixes include the four leading spaces of
  // note lines.
  std::vector<std::string> lines_starting(std::string_view prefix) const {
    std::vector<std::string> found;
    for (const std::string& line : log_lines())
      if (line.rfind(prefix, 0) == 0) found.push_back(line);
    return found;
  }
  static std::vector<float> counters() {
    std::vector<float> c;
    for (const Visit& v : visits()) c.push_back(v.loop);
    return c;
  }
  static std::vector<std::string> items() {
    std::vector<std::string> c;
    for (const Visit& v : visits()) c.push_back(v.item);
    return c;
  }
  // Stops the run at the nth probe, for scripts that would not end by themselves.
  static void stop_at_visit(size_t n) {
    // Requesting a stop makes run_steps return with completed false, as the zero-increment test
    // expects. This replaces any earlier callback.
    on_visit() = [n](size_t count) {
      if (count >= n) run::request_stop();
    };
  }
};

// ---------------------------------------------------------------- the scans

TEST_F(FlowTest, ScansFindPartnersOverNestedBlocksAndHiddenSteps) {
  // The numbers in the comments below are 0-based indexes, which is what the scan functions take
  // and return.
  flow("Start 'For' Loop", "2");          // 0
  if_true();                                // 1
  flow("IF Text", "x", "Quick Check");      // 2  a one-line check opens no block
  if_true();                                // 3  nested block
  flow("ELSE");                             // 4  nested
  flow("END IF");                           // 5  nested
  flow("END IF").status = script::kDisabled;  // 6
  flow("ELSE");                             // 7
  flow("Start Text Loop");                  // 8  nested loop
  flow("NEXT LOOP");                        // 9
  flow("END IF").status = script::kBreakpoint;  // 10 seen by the IF scan, not by loop scans
  flow("NEXT LOOP").status = script::kBreakpoint;  // 11
  flow("NEXT LOOP").status = script::kDisabled;    // 12
  flow("NEXT LOOP");                        // 13

  // From the IF at 1 the scan passes over the nested block 3–5 and the disabled END IF at 6, so
  // the first ELSE at its own level is 7; with the flag set it goes past that ELSE to the
  // breakpoint END IF at 10. With no partner it returns the step count, 14.
  EXPECT_EQ(run::find_else_or_end_if(kSlot, 1, false), 7);
  EXPECT_EQ(run::find_else_or_end_if(kSlot, 1, true), 10);
  EXPECT_EQ(run::find_else_or_end_if(kSlot, 3, false), 4);
  EXPECT_EQ(run::find_else_or_end_if(kSlot, 10, false), 14);  // none: past the last step
  // The loop scans pass over the nested loop 8–9 and over the breakpoint and disabled NEXT LOOP
  // steps at 11 and 12, so the outer loop's partner is 13. Going backwards, 7 and 13 both lead to
  // 0.
  EXPECT_EQ(run::find_next_loop(kSlot, 0), 13);
  EXPECT_EQ(run::find_next_loop(kSlot, 8), 9);
  EXPECT_EQ(run::find_next_loop(kSlot, 5), 13);  // from a body step, over the nested loop
  EXPECT_EQ(run::find_loop_start(kSlot, 13), 0);
  EXPECT_EQ(run::find_loop_start(kSlot, 9), 8);
  EXPECT_EQ(run::find_loop_start(kSlot, 7), 0);
  // A scan that starts on its own partner type returns that same index.
  EXPECT_EQ(run::find_next_loop(kSlot, 13), 13);
  EXPECT_EQ(run::find_loop_start(kSlot, 0), 0);
}

// ---------------------------------------------------------------- IF blocks

TEST_F(FlowTest, TrueIfRunsItsBlockAndElseJumpsToEndIf) {
  // The true IF runs its block; ELSE jumps straight to END IF, which names the step where the
  // block was true.
  if_true();
  probe_step();
  flow("ELSE");
  probe_step();
  flow("END IF");
  EXPECT_TRUE(engine::run_steps(kSlot, 0).completed);
  std::vector<std::string> expected = {
      "[STEP 1]: IF Text \"x\"",
      "    Text Strings:  [] (len:0) -- [x] (len:1)",
      "    \"IF\" check evaluated to TRUE",
      "[STEP 2]: Comment",
      "[STEP 3]: ELSE",
      "    Jumping to next ELSE/END IF statement: [Step 5]",
      "[STEP 5]: END IF",
      "    Closing IF block which evaluated to TRUE at [Step 1]",
  };
  EXPECT_EQ(log_lines(), expected);
  EXPECT_EQ(step(0).run_result, script::kSucceeded);
  // ELSE is logged but its result stays not run.
  EXPECT_EQ(step(2).run_result, script::kNotRun);
  EXPECT_EQ(run::if_state().depth, 0);
}

// The false IF is marked ignored and control goes to the true ELSE IF at 3. After that block,
// reaching the ELSE IF at 5 jumps to END IF, so the ELSE at 7 and the probe at 8 never run.
TEST_F(FlowTest, FalseIfGoesThroughTheTrueElseIfToEndIf) {
  if_false();                         // 1
  probe_step();                       // 2
  flow("IF Text", "x", "ELSE IF");    // 3
  probe_step();                       // 4
  flow("IF Text", "x", "ELSE IF");    // 5  skipped: the block already had a true condition
  probe_step();                       // 6
  flow("ELSE");                       // 7
  probe_step();                       // 8
  flow("END IF");                     // 9
  engine::run_steps(kSlot, 0);
  EXPECT_EQ(path(), (std::vector<int>{1, 3, 4, 5, 9}));
  EXPECT_EQ(step(0).run_result, script::kIgnored);
  EXPECT_EQ(step(4).run_result, script::kNotRun);
  EXPECT_EQ(lines_starting("    Closing"), std::vector<std::string>{"    Closing IF block which evaluated to TRUE at [Step 3]"});
}

// Neither condition is true, so the path goes 1, 3, then ELSE at 5, its body at 6, and END IF at
// 7.
TEST_F(FlowTest, FalseIfWithoutTrueBranchRunsElseAndClosesAsFalse) {
  if_false();
  probe_step();
  flow("IF Text", "", "ELSE IF");
  probe_step();
  flow("ELSE");
  probe_step();
  flow("END IF");
  engine::run_steps(kSlot, 0);
  EXPECT_EQ(path(), (std::vector<int>{1, 3, 5, 6, 7}));
  EXPECT_EQ(lines_starting("    Closing"), std::vector<std::string>{"    Closing IF block which evaluated to false"});
}

TEST_F(FlowTest, QuickCheckFailsThroughItsFailureMode) {
  struct Case {
    std::string tested;
    std::vector<int> path;
  };
  // "abc" equals the value, so the negated check fails and "Stop Silently" ends the run before the
  // probe; "abd" passes and step 2 runs.
  for (const Case& c : {Case{"abc", {1}}, Case{"abd", {1, 2}}}) {
    fresh();
    script::Step& s = flow("IF Text", c.tested, "Equals Exact Value,Quick Check,IF NOT");
    doc().set(s.value[0], "abc");
    doc().set(s.onfail, "Stop Silently");
    probe_step();
    engine::run_steps(kSlot, 0);
    EXPECT_EQ(path(), c.path) << c.tested;
    EXPECT_EQ(run::if_state().depth, 0) << "a one-line check opens no block";
  }
}

// The 16th level shares the 15th record, so the 15th block's true step is lost.
TEST_F(FlowTest, IfNestingBeyondFifteenSharesTheLastRecord) {
  // Steps 1–16 open 16 nested true blocks, followed by 17 END IFs. The closes report Step 16, then
  // Step 14 down to Step 1, because the 15th record was overwritten. The END IFs after those
  // report a false block, and the depth ends at 0.
  for (int k = 0; k < 16; ++k) if_true();
  for (int k = 0; k < 17; ++k) flow("END IF");
  engine::run_steps(kSlot, 0);
  EXPECT_EQ(lines_starting("    WARNING"), std::vector<std::string>{"    WARNING: Too many embedded IF statements"});
  std::vector<std::string> closing = lines_starting("    Closing");
  ASSERT_EQ(closing.size(), 17u);
  EXPECT_EQ(closing[0], "    Closing IF block which evaluated to TRUE at [Step 16]");
  EXPECT_EQ(closing[1], "    Closing IF block which evaluated to TRUE at [Step 14]");
  EXPECT_EQ(closing[14], "    Closing IF block which evaluated to TRUE at [Step 1]");
  EXPECT_EQ(closing[15], "    Closing IF block which evaluated to false");
  EXPECT_EQ(run::if_state().depth, 0);
}

// With no ELSE or END IF the scan runs past the last step, so the run ends as completed, the probe
// never runs, and the warning is the last log line.
TEST_F(FlowTest, FalseIfWithoutEndIfEndsTheRun) {
  if_false();
  probe_step();
  engine::RunOutcome out = engine::run_steps(kSlot, 0);
  EXPECT_TRUE(out.completed);
  EXPECT_EQ(path(), std::vector<int>{1});
  EXPECT_EQ(log_lines().back(), "    WARNING: Matching ELSE/END IF statement not found!");
}

// ---------------------------------------------------------------- loops

TEST_F(FlowTest, ForLoopsCountByTheirIncrement) {
  // Each row gives the counters of the passes and the text of the END OF LOOP line. A start above
  // the limit with no increment gives no passes. Empty fields give one pass at 1. An increment of
  // 0.5 yields fractional counters. The probe after NEXT LOOP always records 0, since no loop is
  // open there.
  struct Case {
    std::string limit, from, by;
    std::vector<float> passes;
    std::string end;  // final value and total loops
  };
  const Case cases[] = {
      {"3", "1", "1", {1, 2, 3}, "Final Value: 3, Total Loops: 3"},
      {"3", "5", "", {}, "Final Value: 4, Total Loops: 0"},
      {"1", "3", "-1", {3, 2, 1}, "Final Value: 1, Total Loops: 3"},
      {"2", "0.5", "0.5", {0.5f, 1, 1.5f, 2}, "Final Value: 2, Total Loops: 4"},
      {"", "", "", {1}, "Final Value: 1, Total Loops: 1"},
  };
  for (const Case& c : cases) {
    fresh();
    for_loop(c.limit, c.from, c.by);
    probe_step();
    flow("NEXT LOOP");
    probe_step();
    engine::run_steps(kSlot, 0);
    std::vector<float> seen = counters();
    ASSERT_FALSE(seen.empty());
    // The last visit is the probe at step 4, after the loop has closed.
    EXPECT_EQ(seen.back(), 0.0f) << "no loop after the loop";
    seen.pop_back();
    EXPECT_EQ(seen, c.passes) << c.limit << " from " << c.from << " by " << c.by;
    EXPECT_EQ(lines_starting("    END OF LOOP"),
              std::vector<std::string>{"    END OF LOOP from [Step 1], " + c.end + ", Continuing with [Step 4]..."});
  }
}

// Every pass logs "Loop n of limit". NEXT LOOP jumps back to the start once per pass, and the
// start step itself ends the loop. The counter reaches register 1 as "1" and "2", with no
// decimals.
TEST_F(FlowTest, ForLoopLogsEachPassAndGivesItsValue) {
  for_loop("2", "1", "1");
  probe_step();
  flow("NEXT LOOP");
  engine::run_steps(kSlot, 0);
  EXPECT_EQ(lines_starting("    Loop "), (std::vector<std::string>{"    Loop 1 of 2", "    Loop 2 of 2"}));
  EXPECT_EQ(lines_starting("    Jumping to START"), std::vector<std::string>(2, "    Jumping to START LOOP at [Step 1]..."));
  EXPECT_EQ(items(), (std::vector<std::string>{"1", "2"}));
}

// NEXT LOOP adds 1 where the increment is 0, but the test never ends such a loop.
TEST_F(FlowTest, ForLoopWithZeroIncrementNeverFinishes) {
  // The limit is 2, but the counters keep rising to 5, where stop_at_visit ends the run, so the
  // run is not completed.
  for_loop("2", "1", "0");
  probe_step();
  flow("NEXT LOOP");
  stop_at_visit(5);
  EXPECT_FALSE(engine::run_steps(kSlot, 0).completed);
  EXPECT_EQ(counters(), (std::vector<float>{1, 2, 3, 4, 5}));
}

// Rows: an empty text gives no passes, a trailing separator gives a final empty item, a separator
// can be several characters, text without the separator is one item, and an empty separator splits
// at line breaks.
TEST_F(FlowTest, TextLoopsSplitAtTheirSeparator) {
  struct Case {
    std::string text, separator;
    std::vector<std::string> items;
  };
  const Case cases[] = {
      {"a,b,c", ",", {"a", "b", "c"}},
      {"", ",", {}},
      {"a,b,", ",", {"a", "b", ""}},
      {"one::two", "::", {"one", "two"}},
      {"no separator", ";", {"no separator"}},
      {"one\r\ntwo\nthree", "", {"one", "two", "three"}},  // a line break, CR LF or LF
  };
  for (const Case& c : cases) {
    fresh();
    script::Step& s = flow("Start Text Loop", c.text);
    doc().set(s.value[0], c.separator);
    output_to_register(s);
    probe_step();
    flow("NEXT LOOP");
    engine::run_steps(kSlot, 0);
    EXPECT_EQ(items(), c.items) << c.text;
  }
}

// With no loop start before it, NEXT LOOP jumps to step 1, because find_loop_start returns 0 when
// none is found. The second visit stops the run.
TEST_F(FlowTest, NextLoopWithoutLoopStartGoesToStepOne) {
  probe_step();
  flow("NEXT LOOP");
  stop_at_visit(2);
  engine::run_steps(kSlot, 0);
  EXPECT_EQ(path(), (std::vector<int>{1, 2, 1}));
  EXPECT_EQ(lines_starting("    Jumping"), std::vector<std::string>{"    Jumping to START LOOP at [Step 1]..."});
}

// Break in the first pass closes the IF at 3, which is inside the loop, and leaves the IF at 1
// open. The loop ends with Final Value 1 and Total Loops 0, and the run continues after NEXT LOOP
// at step 7.
TEST_F(FlowTest, BreakEndsTheLoopAndClosesTheIfBlocksInside) {
  if_true();                  // 1  outside the loop: stays open
  for_loop("3", "1", "1");    // 2
  if_true();                  // 3
  flow("Break out of Loop");  // 4
  flow("END IF");             // 5
  flow("NEXT LOOP");          // 6
  probe_step();               // 7
  engine::run_steps(kSlot, 0);
  EXPECT_EQ(path(), (std::vector<int>{1, 2, 3, 4, 7}));
  std::vector<std::string> expected = {
      "    Leaving (and closing) IF block which was entered at [Step 3]",
      "    END OF LOOP from [Step 2], Final Value: 1, Total Loops: 0, Continuing with [Step 7]...",
  };
  std::vector<std::string> lines = log_lines();
  // The two lines right after Break's own header are checked in order.
  auto at = std::find(lines.begin(), lines.end(), "[STEP 4]: Break out of Loop");
  ASSERT_NE(at, lines.end());
  EXPECT_EQ(std::vector<std::string>(at + 1, at + 3), expected);
  EXPECT_EQ(run::if_state().depth, 1);
  float counter = 0;
  // false means no loop is still open after the break.
  EXPECT_FALSE(run::innermost_loop_counter(kSlot, &counter));
}

// A loop left by GOTO keeps its entry; coming back to its start continues it.
TEST_F(FlowTest, LoopLeftByGotoContinuesWhenEnteredAgain) {
  // The callback runs at each probe visit (step 3). It makes step 4's text "x" once, on the pass
  // with counter 2, so only then is the IF true and GOTO returns to label 1. Entering the For
  // start at 2 again resumes the same loop, so 2 repeats (1, 2, 2, 3). The open IF at 4 is closed
  // on the way out.
  label("Again");             // 1
  for_loop("3", "1", "1");    // 2
  probe_step();               // 3
  if_false();                 // 4  made true once, at the second pass
  flow("GOTO Label", "Again");  // 5
  flow("END IF");             // 6
  flow("NEXT LOOP");          // 7
  bool jumped = false;
  on_visit() = [&jumped](size_t) {
    bool jump = !jumped && visits().back().loop == 2;
    jumped = jumped || jump;
    doc().set(step(3).text, jump ? "x" : "");
  };
  engine::run_steps(kSlot, 0);
  EXPECT_EQ(counters(), (std::vector<float>{1, 2, 2, 3}));
  EXPECT_EQ(lines_starting("    Leaving"),
            std::vector<std::string>{"    Leaving (and closing) IF block which was entered at [Step 4]"});
  EXPECT_EQ(lines_starting("    END OF LOOP"),
            std::vector<std::string>{"    END OF LOOP from [Step 2], Final Value: 3, Total Loops: 3, Continuing with [Step 8]..."});
}

// The outer NEXT LOOP counts the outer loop even when a jump left the inner one open.
TEST_F(FlowTest, OuterNextLoopDropsAnInnerLoopLeftByGoto) {
  // The outer loop runs twice. Each time GOTO Skip jumps past the inner NEXT LOOP, so the outer
  // NEXT LOOP at 7 finds the inner text loop still open and drops it. That makes three visits
  // (step 3 twice, then step 8), so the stop at 6 never fires and the run completes.
  for_loop("2", "1", "1");      // 1
  flow("Start Text Loop", "a,b").value[0] = ",";  // 2
  probe_step();                 // 3
  flow("GOTO Label", "Skip");   // 4
  flow("NEXT LOOP");            // 5
  label("Skip");                // 6
  flow("NEXT LOOP");            // 7
  probe_step();                 // 8
  stop_at_visit(6);
  EXPECT_TRUE(engine::run_steps(kSlot, 0).completed);
  ASSERT_EQ(visits().size(), 3u);
  EXPECT_EQ(visits()[2].step, 8);
  EXPECT_EQ(lines_starting("    END OF LOOP"),
            std::vector<std::string>{"    END OF LOOP from [Step 1], Final Value: 2, Total Loops: 2, Continuing with [Step 8]..."});
}

// 17 pushes drop the entry for start 1, so unwind_to(1) finds nothing. unwind_to(2) removes the 15
// entries above start 2, and one pop then empties the stack.
TEST(LoopStack, SeventeenthLoopDropsTheOutermost) {
  run::LoopStack stack;
  for (int start = 1; start <= 17; ++start) stack.push(start);
  EXPECT_EQ(stack.unwind_to(1), nullptr);
  ASSERT_NE(stack.unwind_to(2), nullptr);
  EXPECT_EQ(stack.top().start, 2);  // the loops above it went
  stack.pop();
  EXPECT_TRUE(stack.empty());
}

// A fixture tree: base/a.txt, base/b.log, base/sub/c.txt, base/sub/deep/d.txt.
class FileLoopTest : public FlowTest {
 protected:
  // Any leftover tree is removed first so file counts are exact. base_ ends with a separator so
  // masks and path() can append to it directly.
  void SetUp() override {
    FlowTest::SetUp();
    namespace fs = std::filesystem;
    dir_ = fs::path(platform::fs::temp_folder()) / "zelko_flow_tree";
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "sub" / "deep");
    for (const char* name : {"a.txt", "b.log", "sub/c.txt", "sub/deep/d.txt"})
      platform::fs::write_file((dir_ / name).string(), "x");
    base_ = dir_.string() + platform::fs::separator();
  }
  void TearDown() override {
    // The tree is removed before the base teardown, while the fixture is still set up.
    std::filesystem::remove_all(dir_);
    FlowTest::TearDown();
  }
  // Runs a loop of the action over the text in a new script and gives the items of its passes.
  std::vector<std::string> loop_items(std::string_view action, std::string_view text, std::string_view options = {},
                                      std::string_view script_path = {}) {
    // Only the FlowTest part is reset, so the file tree built by FileLoopTest::SetUp survives
    // between calls. Setting doc().path lets relative names resolve beside that script.
    FlowTest::TearDown();
    FlowTest::SetUp();
    if (!script_path.empty()) doc().path = script_path;
    output_to_register(flow(action, text, options));
    probe_step();
    flow("NEXT LOOP");
    engine::run_steps(kSlot, 0);
    return items();
  }
  std::string path(std::string_view relative) const {
    std::string p = base_ + std::string(relative);
    // Turns '/' into the platform separator so expected paths match what the engine reports.
    for (char& c : p)
      if (c == '/') c = platform::fs::separator();
    return p;
  }

  std::filesystem::path dir_;
  std::string base_;
};

TEST_F(FileLoopTest, FilesLoopsListMatchingFilesInNameOrder) {
  struct Case {
    std::string mask, options;
    std::vector<std::string> files;
    std::vector<std::string> notes;
  };
  // Rows: a bare folder lists only its own files and is reported as "*.*". Recursive "*.txt"
  // descends into sub and sub/deep. A single match uses the singular "file match". A folder with
  // no wildcard gets a warning and zero matches. Warnings are collected before count lines.
  const Case cases[] = {
      {base_, "", {path("a.txt"), path("b.log")}, {"    2 total files match for file spec [" + base_ + "*.*]"}},
      {base_ + "*.txt", "Recursive", {path("a.txt"), path("sub/c.txt"), path("sub/deep/d.txt")},
       {"    3 total files match for file spec [" + base_ + "*.txt]"}},
      {base_ + "b.log", "", {path("b.log")}, {"    1 file match for file spec [" + base_ + "b.log]"}},
      {path("sub/deep"), "", {},
       {"    WARNING!  The filespec does not appear to contain any wildcards",
        "    0 total files match for file spec [" + path("sub/deep") + "]"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(loop_items("Start Files Loop", c.mask, c.options), c.files) << c.mask;
    std::vector<std::string> notes = lines_starting("    WARNING!");
    // Count lines are picked by their text, since they begin with a number rather than a fixed
    // word.
    for (const std::string& line : lines_starting("    ")) if (line.find(" match for file spec") != std::string::npos) notes.push_back(line);
    EXPECT_EQ(notes, c.notes) << c.mask;
  }
}

TEST_F(FileLoopTest, FoldersLoopsListFoldersWithoutCountLines) {
  // Recursive listing gives both sub and sub/deep, with no count line. The non-recursive mask "s*"
  // then matches only sub.
  EXPECT_EQ(loop_items("Start Folders Loop", base_, "Recursive"), (std::vector<std::string>{path("sub"), path("sub/deep")}));
  EXPECT_TRUE(lines_starting("    0").empty());
  EXPECT_EQ(loop_items("Start Folders Loop", base_ + "s*"), std::vector<std::string>{path("sub")});
}

// The file stays open between passes; a relative name is found beside the script.
TEST_F(FileLoopTest, FileLineLoopsReadEachLineOfAFileBesideTheScript) {
  // CR LF and LF both end a line, the blank line yields an empty item, and "last" is read without
  // a trailing newline.
  platform::fs::write_file(path("lines.txt"), "one\r\ntwo\n\nlast");
  std::vector<std::string> expected = {"one", "two", "", "last"};
  EXPECT_EQ(loop_items("Start File Line Loop", path("lines.txt")), expected);
  // The relative name resolves against the folder of the script path, which holds lines.txt. A
  // missing file gives no passes.
  EXPECT_EQ(loop_items("Start File Line Loop", "lines.txt", "", path("Task.zks")), expected);
  EXPECT_TRUE(loop_items("Start File Line Loop", path("missing.txt")).empty());
}

TEST_F(FileLoopTest, RegistryLoopsListSubkeysOrValues) {
  const std::string key = "HKEY_CURRENT_USER\\Software\\ZelkoFlowLoop";
  // Names ending in a backslash create subkeys and the others create values, which is what the two
  // loops below list.
  for (const char* name : {"\\First\\", "\\Second\\", "\\v1", "\\v2"})
    registry::write(key + name, registry::kSz, "x");
  // By default the loop lists subkeys; "Parent" lists values instead. A missing key gives no
  // passes.
  EXPECT_EQ(loop_items("Start Registry Loop", key), (std::vector<std::string>{"First", "Second"}));
  EXPECT_EQ(loop_items("Start Registry Loop", key, "Parent"), (std::vector<std::string>{"v1", "v2"}));
  EXPECT_TRUE(loop_items("Start Registry Loop", key + "\\Missing").empty());
  // The key is given here without its hive prefix.
  registry::remove_key("Software\\ZelkoFlowLoop");
}

// ---------------------------------------------------------------- labels, calls, run control

TEST_F(FlowTest, GosubsReturnInReverseOrderAndAnExtraReturnFails) {
  // Each GOSUB returns to the step after it, in reverse order (5, then 2). The return at 2 has no
  // entry left and fails, and its "Stop Silently" stops the run, so it is not completed.
  flow("GOSUB Label", "A");         // 1
  doc().set(flow("Return from GOSUB").onfail, "Stop Silently");  // 2
  label("A");                       // 3
  flow("GOSUB Label", "B");         // 4
  flow("Return from GOSUB");        // 5
  label("B");                       // 6
  flow("Return from GOSUB");        // 7
  EXPECT_FALSE(engine::run_steps(kSlot, 0).completed);
  EXPECT_EQ(path(), (std::vector<int>{1, 3, 4, 6, 7, 5, 2}));
  std::vector<std::string> expected = {
      "    Jumping to label \"A\" at [Step 3]", "    GOSUB stack depth: 1",
      "    Jumping to label \"B\" at [Step 6]", "    GOSUB stack depth: 2",
      "    Returning from GOSUB to [Step 5]",   "    Returning from GOSUB to [Step 2]",
  };
  std::vector<std::string> notes;
  for (const std::string& line : log_lines())
    if (line.rfind("    Jumping", 0) == 0 || line.rfind("    GOSUB", 0) == 0 || line.rfind("    Returning", 0) == 0)
      notes.push_back(line);
  EXPECT_EQ(notes, expected);
  EXPECT_NE(log_text().find("Error:  No matching GOSUB found"), std::string::npos);
}

// Each visit is followed by a recursive GOSUB, so 69 calls happen before the 70th visit stops the
// run. The depth reaches 63 on call 63 and stays there, so calls 63 to 69 log that depth 7 times.
TEST_F(FlowTest, GosubDeeperThanSixtyThreeOverwritesTheTop) {
  label("Down");
  probe_step();
  flow("GOSUB Label", "Down");
  stop_at_visit(70);
  engine::run_steps(kSlot, 0);
  EXPECT_EQ(run::call_stack().depth, 63);
  EXPECT_EQ(lines_starting("    GOSUB stack depth: 63").size(), 7u);
  EXPECT_TRUE(lines_starting("    GOSUB stack depth: 64").empty());
}

TEST_F(FlowTest, GotoFindsItsTargetOrFailsWithTheReason) {
  struct Case {
    std::string target;
    std::vector<int> path;
    std::string error;  // in the failure report
  };
  // Rows: "end" finds the label "End", so label names match regardless of case. "{STEP 4}" jumps
  // to step 4 by number. The disabled label is not found. An empty name gives its own error. Both
  // failures stop silently after step 1.
  const Case cases[] = {
      {"end", {1, 3, 4}, ""},
      {"{STEP 4}", {1, 4}, ""},
      {"Hidden", {1}, "Error:  Label \"Hidden\" not found"},
      {"", {1}, "Error:  No label name provided"},
  };
  for (const Case& c : cases) {
    fresh();
    doc().set(flow("GOTO Label", c.target).onfail, "Stop Silently");
    probe_step();
    label("End");
    probe_step();
    label("Hidden");
    // Index 4 is the "Hidden" label at step 5.
    step(4).status = script::kDisabled;
    engine::run_steps(kSlot, 0);
    EXPECT_EQ(path(), c.path) << c.target;
    if (!c.error.empty()) {
      EXPECT_NE(log_text().find(c.error), std::string::npos) << c.target;
    }
  }
}

// GOTO leaves block 2, so only block 2 is closed; the complete block 4–5 it passes adds no
// "Leaving" line. At 8, the ELSE of the still-open true block 1 jumps to END IF 10, skipping the
// probe.
TEST_F(FlowTest, GotoOutOfBlocksClosesThemButNotTheCompleteOnesItPasses) {
  if_true();                      // 1
  if_true();                      // 2
  flow("GOTO Label", "Out");      // 3
  if_true();                      // 4  a complete block on the way
  flow("END IF");                 // 5
  flow("END IF");                 // 6
  label("Out");                   // 7  still inside block 1
  flow("ELSE");                   // 8
  probe_step();                   // 9
  flow("END IF");                 // 10
  engine::run_steps(kSlot, 0);
  EXPECT_EQ(lines_starting("    Leaving"),
            std::vector<std::string>{"    Leaving (and closing) IF block which was entered at [Step 2]"});
  EXPECT_EQ(path(), (std::vector<int>{1, 2, 3, 7, 8, 10}));
  EXPECT_EQ(run::if_state().depth, 0);
}

TEST_F(FlowTest, GotoBackwardsOutOfABlockClosesIt) {
  label("Top");                   // 1
  probe_step();                   // 2
  if_true();                      // 3
  flow("GOTO Label", "Top");      // 4
  flow("END IF");                 // 5
  stop_at_visit(3);
  engine::run_steps(kSlot, 0);
  // The probe at 2 is visited three times, so GOTO runs twice and closes the block at 3 twice.
  EXPECT_EQ(lines_starting("    Leaving").size(), 2u);
  EXPECT_EQ(run::if_state().depth, 0);
}

TEST_F(FlowTest, RunRepeatsAreSetOnceThenReported) {
  struct Case {
    int32_t before;
    std::string text;
    int32_t after;
    std::string line;
  };
  // From 0, a count n is stored as n - 1, so "3" gives 2 and "1" gives 0; "-1" stores 2000000000.
  // A value already set is kept and its remaining count is reported instead; -1 reports 0, and
  // 2000000000 reports an eternity.
  const Case cases[] = {
      {0, "3", 2, ""},
      {0, "-1", 2000000000, ""},
      {0, "1", 0, ""},
      {1, "5", 1, "    1 Run Repeat(s) remaining"},
      {-1, "5", -1, "    0 Run Repeat(s) remaining"},
      {2000000000, "5", 2000000000, "    An eternity of Run Repeats still remaining...."},
  };
  for (const Case& c : cases) {
    fresh();
    doc().run_repeats = c.before;
    flow("Set Run Repeats", c.text);
    engine::run_steps(kSlot, 0);
    EXPECT_EQ(doc().run_repeats, c.after) << c.before << " " << c.text;
    std::vector<std::string> lines = log_lines();
    // lines[0] is the step header, so any report is the second line.
    EXPECT_EQ(lines.size() > 1 ? lines[1] : "", c.line) << c.before << " " << c.text;
  }
}

TEST_F(FlowTest, ExitsStopTheRunWithTheirExitCode) {
  struct Case {
    std::string action, text;
    int32_t code;
  };
  // The number is taken from the text: "code -3" gives -3 and empty text gives 0.
  const Case cases[] = {
      {"Exit Run", "7", 7},
      {"Exit Run", "code -3", -3},
      {"Exit Run", "", 0},
      {"Exit Zelko Studio", "12", 12},
  };
  for (const Case& c : cases) {
    fresh();
    flow(c.action, c.text);
    probe_step();
    // The exit succeeds and stops the run, so the probe never runs, the run is not completed, and
    // the stopping line comes last.
    engine::RunOutcome out = engine::run_steps(kSlot, 0);
    EXPECT_FALSE(out.completed);
    EXPECT_EQ(shell::exit_code(), c.code) << c.action << " " << c.text;
    EXPECT_EQ(step(0).run_result, script::kSucceeded);
    EXPECT_EQ(log_lines().back(), "Stopping run at [STEP 1]  Flags: 1/19/0");
  }
}

}  // namespace
