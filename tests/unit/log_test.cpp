/*
 * Checks the run log: how single lines are cleaned and cut, how the log level gates them, how the
 * log file setting becomes a path, how a step is described at normal and high level, the header
 * and summary around a run, and how durations read. The fixture supplies the step document, the
 * slot and the captured log; log_text gives the raw bytes, and log_lines the lines with the clock
 * shown as hh:mm:ss, as the raw and listed forms of the high-level test show.
 */
#include <gtest/gtest.h>

#include "run_fixture.h"
#include "run/step_log.h"
#include "base/duration.h"

namespace {

using LogTest = RunFixture;

// In the second case the bytes 0xB0 and 0x02 come out as % and a quote; a tab becomes one blank,
// and a lone LF gets a CR while an existing CR LF stays as it is.
TEST_F(LogTest, LinesAreWrittenAsTheyStand) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"%s%s%n %d", "%s%s%n %d"},                 // never a format
      {"a\xB0" "b\x02" "c\x02", "a%b\"c\""},      // carried percent and quote
      {"tab\there", "tab here"},
      {"one\ntwo\r\nthree", "one\r\ntwo\r\nthree"},  // lone LF becomes CR LF
  };
  // Each call writes one line ending in CR LF, which the expected text adds after every case.
  for (const Case& c : cases) run::log_line(c.in);
  std::string expected;
  for (const Case& c : cases) expected += c.out + "\r\n";
  EXPECT_EQ(log_text(), expected);
}

// 2000 characters leave 991 and the line end, so the cut keeps the first 991 bytes.
TEST_F(LogTest, LongLinesAreCutAt991) {
  run::log_line(std::string(2000, 'x'));
  EXPECT_EQ(log_text(), std::string(991, 'x') + "\r\n");
}

// Level 0 stops log_line, yet append_log_raw writes its bytes untouched, with no CR added and the
// tab and percent kept.
TEST_F(LogTest, LevelZeroWritesNothingButWriteToLogStillDoes) {
  run::set_log_level(0);
  run::log_line("hidden");
  run::append_log_raw("raw\n\t%");
  EXPECT_EQ(log_text(), "raw\n\t%");
}

// Blanks, tabs and line ends around the setting are trimmed, surrounding quotes removed and
// doubled backslashes reduced to one, except the leading pair of a network path; an empty setting
// stays empty.
TEST_F(LogTest, LogFileSettingIsCleaned) {
  struct Case {
    const char* setting;
    const char* path;
  } cases[] = {
      {"\t\r\n  C:\\Logs\\run.txt  ", "C:\\Logs\\run.txt"},
      {"\\\\server\\\\share\\\\run.txt", "\\\\server\\share\\run.txt"},
      {"\"C:\\My Logs\\run.txt\"", "C:\\My Logs\\run.txt"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(run::clean_log_path(c.setting), c.path) << c.setting;
}

// The default name ends in Log.txt and holds no ".exe" anywhere.
TEST_F(LogTest, DefaultLogFileSitsBesideTheProgram) {
  std::string path = run::log_file_path();
  ASSERT_GE(path.size(), 7u);
  EXPECT_EQ(path.substr(path.size() - 7), "Log.txt");
  EXPECT_EQ(path.find(".exe"), std::string::npos);
}

// A Comment's tab and CR LF each become one blank; a step with no text shows its first value, a
// Comment its comment field, a bare Label only its name, and at normal level the IF options show
// as words before the text rather than as an Options list.
TEST_F(LogTest, StepLinesAtNormalLevel) {
  add("Comment", 16, "hello\tworld\r\nnext");
  script::Step& s = add("Set Variable", 16);
  doc().set(s.value[0], "from value 1");
  script::Step& c = add("Comment", 16);
  doc().set(c.comment, "the comment");
  add("Label", 13);
  script::Step& i = add("IF Text", 14, "x");
  doc().set(i.options, "ELSE IF,IF NOT,Quick Check");
  // The index is zero-based while the log numbers steps from 1.
  for (int k = 0; k < 5; ++k) run::log_step(kSlot, k);
  std::vector<std::string> expected = {
      "[STEP 1]: Comment \"hello world next\"",
      "[STEP 2]: Set Variable \"from value 1\"",
      "[STEP 3]: Comment \"the comment\"",
      "[STEP 4]: Label",
      "[STEP 5]: IF Text ELSE NOT (checkpoint) \"x\"",
  };
  EXPECT_EQ(log_lines(), expected);
}

TEST_F(LogTest, StepLinesStayWithin229Characters) {
  script::Step& s = add("Comment", 16, std::string(500, 'a'));
  doc().set(s.options, "Opt");
  script::Step& t = add("Comment", 16, "short");
  doc().set(t.options, std::string(300, 'o'));
  run::log_step(kSlot, 0);
  // Level 2 adds the options to the line, and the next two calls must still fit it in 229
  // characters.
  run::set_log_level(2);
  run::log_step(kSlot, 0);
  run::log_step(kSlot, 1);
  std::string raw = log_text();
  std::vector<std::string> lines;
  // The lines are split at each CR LF; a tail with no line end would be dropped.
  for (size_t at = 0, end; (end = raw.find("\r\n", at)) != std::string::npos; at = end + 2)
    lines.push_back(raw.substr(at, end - at));
  ASSERT_EQ(lines.size(), 3u);
  // "[STEP 1]: Comment " and the two quotes take 20 characters, leaving 209 of the 229 for the
  // text, and at normal level "Opt" is not shown.
  EXPECT_EQ(lines[0], "[STEP 1]: Comment \"" + std::string(229 - 20, 'a') + "\"");
  EXPECT_EQ(lines[1].size(), 229u);  // the text fills the line; no room is left for options
  EXPECT_EQ(lines[1].back(), '"');
  EXPECT_EQ(lines[2].size(), 229u);
  // With a short text the options are cut instead, so this line also ends at 229.
  EXPECT_NE(lines[2].find("\"short\", Options: ooo"), std::string::npos);
}

TEST_F(LogTest, HighLevelStepLineHasTimeAndOptions) {
  script::Step& s = add("Use Window", 3, "Untitled");
  doc().set(s.options, "Partial Title,Activate");
  run::set_log_level(2);
  run::log_step(kSlot, 0);
  std::string raw = log_text();
  // The raw line carries the clock with four decimal places, followed by two blanks after the
  // colon.
  EXPECT_TRUE(std::regex_search(raw, std::regex(R"(^\[STEP 1\] \(\d\d:\d\d:\d\d\.\d{4}\):  )"))) << raw;
  EXPECT_EQ(log_lines(), std::vector<std::string>{
                             "[STEP 1] (hh:mm:ss):  Use Window  \"Untitled\", Options: Partial Title,Activate"});
}

// Logging a step clears its run count and the step error even when level 0 keeps the line out of
// the log.
TEST_F(LogTest, LoggingAStepResetsItsCountAndError) {
  add("Comment", 16).run_count = 5;
  run::set_step_error("old reason");
  run::set_log_level(0);
  run::log_step(kSlot, 0);
  EXPECT_EQ(step(0).run_count, 0);
  EXPECT_EQ(run::step_error(), "");
  EXPECT_EQ(log_text(), "");
}

// The header gives five lines (a blank line, a 60-character banner, the script, the time and the
// level) and each summary four, so 5 + 2 x 4 = 13.
TEST_F(LogTest, HeaderAndSummary) {
  run::set_log_level(2);
  run::write_run_header(kSlot);
  run::write_run_summary(kSlot, 4, 61000, 1);
  run::write_run_summary(kSlot, 2, 10, 3);
  std::vector<std::string> lines = log_lines();
  ASSERT_EQ(lines.size(), 13u);
  EXPECT_EQ(lines[0], " ");
  EXPECT_EQ(lines[1], "---- START OF RUN ------------------------------------------");
  EXPECT_EQ(lines[1].size(), 60u);
  EXPECT_EQ(lines[2], "SCRIPT: \"C:\\Scripts\\Task.zks\"");
  EXPECT_TRUE(std::regex_match(lines[3], std::regex(R"(TIME:   hh:mm:ss on [A-Z][a-z]+day, \d{1,2} [A-Z][a-z]+ \d{4})")))
      << lines[3];
  EXPECT_EQ(lines[4], "LOG LEVEL HIGH");
  EXPECT_EQ(lines[5], "Run Completed: \"C:\\Scripts\\Task.zks\"");
  // 61000 ms reads as 1:01 and a count of 1 as "1 step"; the second summary gives 10 ms and "3
  // steps".
  EXPECT_EQ(lines[6], "Run Completed on [STEP 4] at hh:mm:ss   ELAPSED TIME: 1:01   STEPS RUN: 1 step");
  EXPECT_EQ(lines[7], "==== END OF RUN ============================================");
  EXPECT_EQ(lines[8], " ");
  EXPECT_EQ(lines[10], "Run Completed on [STEP 2] at hh:mm:ss   ELAPSED TIME: less than 1 second   STEPS RUN: 3 steps");
}

// Below 1000 ms the text is "less than 1 second"; whole seconds follow up to 59, then m:ss and
// h:mm:ss; exactly one day still reads 24:00:00, while 90061000 ms, one day of 86400000 plus
// 3661000, reads "1 Day + 1:01:01".
TEST(TicksToText, Durations) {
  struct Case {
    uint32_t ms;
    const char* text;
  } cases[] = {
      {0, "less than 1 second"},  {999, "less than 1 second"}, {1000, "1 second"},
      {59000, "59 seconds"},      {61000, "1:01"},             {3600000, "1:00:00"},
      {86400000, "24:00:00"},     {90061000, "1 Day + 1:01:01"}, {180000000, "2 Days + 2:00:00"},
  };
  for (const Case& c : cases) EXPECT_EQ(duration::ticks_to_text(c.ms), c.text) << c.ms;
}

}  // namespace
