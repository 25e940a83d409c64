// Expansion of parameters: each stage, its guard and its place in the order, the flags, the
// built-in tokens on a fixed clock, and the limits that keep a hostile text cheap.
#include "vars/expand.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/str.h"
#include "store/registry.h"
#include "store/settings.h"
#include "platform/clipboard.h"
#include "platform/fs.h"
#include "run_fixture.h"
#include "script/documents.h"
#include "vars/builtins.h"
#include "vars/formula.h"
#include "vars/store.h"

namespace {

// The clock value every test expands against; SetUp resets it and tests move the hour and minute.
platform::clock::LocalTime g_time;
// Read by fixed_loop: the loop counter and whether a loop is active.
float g_counter = 0;
bool g_loop_active = false;

platform::clock::LocalTime fixed_time() { return g_time; }
// The first argument is ignored. The counter is written even when no loop is active; {loop} then
// still shows "0".
bool fixed_loop(int, float* counter) {
  *counter = g_counter;
  return g_loop_active;
}

// 2024-03-05 was a Tuesday.
platform::clock::LocalTime at(int hour, int minute, int second = 9, int ms = 45) {
  // The last field is the weekday number that {weekday1} prints, 2 here.
  return {2024, 3, 5, hour, minute, second, ms, 2};
}

struct Case {
  const char* text;
  std::string want;
  // 0 means normal expansion with every stage.
  uint32_t flags = 0;
};

class ExpandTest : public RunFixture {
 protected:
  void SetUp() override {
    RunFixture::SetUp();
    // Variables are kept under a test-only user key, removed first, so values left by earlier
    // tests cannot leak in.
    settings::config().user_registry_key = "ZelkoExpandTest";
    registry::remove_key("SOFTWARE\\ZelkoExpandTest");
    vars::free_all_text_registers();
    platform::clipboard::clear();
    run::set_current_window(0);
    g_time = at(0, 7);
    g_counter = 0;
    g_loop_active = false;
    vars::ExpansionServices s;
    s.local_time = fixed_time;
    s.loop_counter = fixed_loop;
    // The fixed clock and loop counter make the date, time and loop tokens repeatable.
    vars::SetExpansionServices(s);
    saved_document_ = script::current_document();
    // kSlot becomes the current document because the variable and loop stages stay out when no
    // running document is given (see slot 8 below).
    script::set_current_document(kSlot);
  }

  void TearDown() override {
    script::set_current_document(saved_document_);
    vars::SetExpansionServices({});
    vars::free_all_text_registers();
    run::set_current_window(0);
    registry::remove_key("SOFTWARE\\ZelkoExpandTest");
    settings::config().user_registry_key.clear();
    RunFixture::TearDown();
  }

  // Stores a variable where the store keeps it.
  static void set_variable(std::string_view name, std::string_view value) {
    // Variables are stored as string values at the path vars::variable_path gives for the name.
    registry::write(vars::variable_path(name), registry::kSz, value);
  }

  // The store's variables used by the tables; false when the store cannot read them back.
  static bool store_variables() {
    set_variable("a", "1");
    set_variable("ab", "2");
    set_variable("i", "3");
    set_variable("list[3]", "x");
    set_variable("x", "abc");
    set_variable("neg", "-1.5");
    set_variable("name", "World");
    set_variable("self", "%self%self");
    set_variable("parameter2", "out2");
    std::string v;
    // Reading back the bracketed name checks that the store handles "[" in names; the tables
    // depend on it.
    return vars::read_variable("list[3]", &v) && v == "x";
  }

  static std::string expand(std::string_view text, uint32_t flags = 0, int step = 0) {
    // The document is always kSlot; step is the 0-based current step used by {currentstep}.
    return vars::ExpandText(text, kSlot, step, flags);
  }

  static void check(const std::vector<Case>& cases) {
    for (const Case& c : cases) EXPECT_EQ(expand(c.text, c.flags), c.want) << "text: " << c.text;
  }

  int saved_document_ = 0;
};

TEST_F(ExpandTest, FastPathAndFlags) {
  // Register 1 is set so the kSkipBuiltins case shows that registers still expand.
  vars::set_text_register(1, "one");
  check({
      {"", ""},
      {"plain words, no tokens", "plain words, no tokens"},
      {"ID and more", "ID and more"},
      // Under "No Variable Expansion" the text comes back byte for byte.
      {"{1} {TAB} {\\41} =2*3 100%%", "{1} {TAB} {\\41} =2*3 100%%", vars::kNoExpansion},
      // "Single": no built-ins, backslash escapes or formula; registers and byte escapes still.
      {"{1}{TAB}{\\t}{\\41}", "one{TAB}{\\t}A", vars::kSkipBuiltins},
      {"=2*3", "=2*3", vars::kSkipBuiltins},
      // Byte escapes kept as text, everything else as usual.
      {"{\\41}{\\t}{TAB}", "{\\41}\t\t", vars::kKeepHexEscapes},
  });
}

TEST_F(ExpandTest, UserVariables) {
  ASSERT_TRUE(store_variables()) << "the variable store did not read its variables back";
  check({
      {"%abc", "2c"},  // the longest stored prefix
      {"%a%", "1%"},
      {"%A and %AB", "1 and 2"},
      {"%list[%i]", "x"},
      {"[%i] %i]", "[3] 3]"},
      {"%name%name!", "WorldWorld!"},
      {"%unknown stays", "%unknown stays"},
      {"%self", "%self%self"},  // a value is not expanded again
      {"100%% done", "100% done"},
      {"%%a is literal", "%a is literal"},
      {"%parameter2", "out2"},
  });
  // Without a running document the variable stages stay out.
  EXPECT_EQ(vars::ExpandText("%a", 8, 0), "%a");
  // Slot 8 has no running document, so %a stays, but the variable parameter2 still expands.
  EXPECT_EQ(vars::ExpandText("%parameter2", 8, 0), "out2");
}

TEST_F(ExpandTest, TextRegistersComeBeforeLaterStages) {
  // The register's value goes through the later stages, so its {TAB} and byte escape expand. An
  // unset register and a token with a space stay as text.
  vars::set_text_register(3, "three{TAB}{\\41}");
  check({
      {"{3}", "three\tA"},
      {"{3}{3}", "three\tAthree\tA"},
      {"{4}", "{4}"},
      {"{3 }", "{3 }"},
  });
}

TEST_F(ExpandTest, LoopCounters) {
  g_loop_active = true;
  g_counter = 2;
  // {loopN} pads to N digits for N from 1 to 32. {loop0}, {loop33}, a leading zero and a non-digit
  // are not tokens; LoopCount and loops are further spellings.
  check({
      {"{loop3}", "002"},
      {"{loop1}", "2"},
      {"{loop}", "2"},
      {"{LoopCount2}-{loops4}", "02-0002"},
      {"{loop32}", std::string(31, '0') + "2"},
      {"{loop0} {loop33} {loop03} {loopx}", "{loop0} {loop33} {loop03} {loopx}"},
  });
  g_counter = 2.5f;
  // Plain {loop} shows 2.5, while the padded form prints the whole part, 002.
  check({{"{loop}/{loop3}", "2.5/002"}});
  g_counter = -7;
  // The minus sign counts within the width, so three places give "-07".
  check({{"{loop3}", "-07"}});
  g_loop_active = false;
  // With no active loop the counter is shown as 0 whatever its value.
  check({{"{loop}", "0"}});
  EXPECT_EQ(vars::ExpandText("{loop}", 8, 0), "{loop}");
}

TEST_F(ExpandTest, EnvironmentVariables) {
  const char* path = std::getenv("PATH");
  ASSERT_NE(path, nullptr);
  // Environment names need a closing "%"; unknown names and a lone "%" stay as written.
  check({
      {"[%PATH%]", "[" + std::string(path) + "]"},
      {"%zelko_no_such_var% stays", "%zelko_no_such_var% stays"},
      {"only one % here", "only one % here"},
  });
}

TEST_F(ExpandTest, FormulasWithReferenceMarks) {
  run::set_log_level(2);
  // A formula needs "=" as its first non-space character; SUM(1,2) and the bare name abc are left
  // as text.
  check({
      {"=2*3", "6"},
      {"  =2*3", "6"},
      {"=SUM(1,2)", "=SUM(1,2)"},
      {"2*3", "2*3"},
      {"=abc", "=abc"},
  });
  if (store_variables()) {
    // The variable is expanded before evaluation: -1.5 + 1 = -0.5.
    EXPECT_EQ(expand("=%neg+1"), "-0.5");
    // The result is not checked; only the logged pre-formula text matters here, with "abc" between
    // reference marks.
    expand("= %x + 1");
    const std::string log = log_text();
    // The log shows the reference marks as double quotes.
    EXPECT_NE(log.find("    Pre-Formula:  =-1.5+1"), std::string::npos) << log;
    EXPECT_NE(log.find("    Pre-Formula:  = \"abc\" + 1"), std::string::npos) << log;
  }
}

TEST_F(ExpandTest, ByteAndBackslashEscapes) {
  // A byte escape needs exactly two hex digits; one, three or non-hex digits leave the text
  // unchanged. Backslash letters may be upper case and may be combined in one brace.
  check({
      {"{\\41}{\\62}", "Ab"},
      {"{\\4}{\\GG}{\\411}", "{\\4}{\\GG}{\\411}"},
      {"{\\t}|{\\T}|{\\r\\n}|{\\n}|{\\r}", "\t|\t|\r\n|\n|\r"},
  });
  // {\00} gives a real NUL byte, which is kept without cutting the string short.
  const std::string nul = expand("a{\\00}b");
  ASSERT_EQ(nul.size(), 3u);
  EXPECT_EQ(nul[1], '\0');
  EXPECT_EQ(expand("{\\00}").size(), 1u);
}

TEST_F(ExpandTest, DateAndTimeTokensOnOneReading) {
  // All tokens use one reading of the clock. Hour 0 shows as 12 AM in every 12-hour form and as 00
  // in {hour24}. Day of year 65 is 31 + 29 + 5, leap-year February included.
  check({
      {"{year}-{month}-{day} {hour24}:{minute}:{second}.{millisecond}", "2024-03-05 00:07:09.45"},
      {"{year4}|{year2}|{year1}|{month1}|{month2}|{day1}|{day2}", "2024|24|4|3|03|5|05"},
      {"{hour}|{hour1}|{hour2}|{hour12}|{AMPM}", "12|12|12|12|AM"},
      {"{minute1}|{minute2}|{second1}|{second2}", "7|07|9|09"},
      {"{dayofyear}|{month_days}|{weeknum}|{weekday1}|{weekday2}", "65|31|10|2|02"},
      {"{month_name} {monthabbr} {weekday} {weekday_abbr}", "March Mar Tuesday Tue"},
  });
  g_time = at(12, 30);
  // Noon is 12 PM; hour 13 gives 1, or 01 padded.
  check({{"{hour}|{hour24}|{AMPM}", "12|12|PM"}});
  g_time = at(13, 5);
  check({{"{hour}|{hour2}|{hour24}|{AMPM}", "1|01|13|PM"}});
}

TEST_F(ExpandTest, CalendarRules) {
  using namespace vars::expansion;
  // The Gregorian rules apply: years divisible by 100 are not leap years unless they are also
  // divisible by 400, as 1900 and 2000 show.
  EXPECT_EQ(days_in_month(2024, 2), 29);
  EXPECT_EQ(days_in_month(1900, 2), 28);
  EXPECT_EQ(days_in_month(2000, 2), 29);
  EXPECT_EQ(day_of_year(2023, 12, 31), 365);
  EXPECT_EQ(day_of_year(2024, 12, 31), 366);
  EXPECT_EQ(weekday_of(2024, 1, 1), 1);
  EXPECT_EQ(weekday_of(2000, 1, 1), 6);
  // Weeks: 2026 begins on a Thursday, 2023 on a Sunday, 2025 on a Wednesday, 2021 on a Friday.
  EXPECT_EQ(week_number(2026, 1), 1);
  EXPECT_EQ(week_number(2026, 365), 53);
  EXPECT_EQ(week_number(2023, 365), 52);
  EXPECT_EQ(week_number(2025, 365), 1);
  // Unlike ISO 8601 weeks, day 1 of a year that begins on a Friday is still week 1, not the last
  // week of the year before.
  EXPECT_EQ(week_number(2021, 1), 1);
  EXPECT_EQ(week_number(2021, 11), 2);
  // The minus sign is counted in the width, and a number wider than the width is never truncated.
  EXPECT_EQ(str::zero_padded(-5, 3), "-05");
  EXPECT_EQ(str::zero_padded(123, 2), "123");
}

TEST_F(ExpandTest, FixedTexts) {
  check({
      {"{TAB}{Tab}{tab}{t}", "\t\t\t\t"},
      {"{n}{ENTER}{linefeed}{r}{return}{rn}{newline}", "\n\n\n\r\r\r\n\r\n"},
      {"a{SPACE}b", "a b"},
      {"{x} and {nothing_known}", "{x} and {nothing_known}"},
      {"{{TAB}}", "{\t}"},
  });
}

TEST_F(ExpandTest, RunAndDocumentTokens) {
  add("Write to Log", 16, "first text");
  add("Set Variable", 16, "second");
  doc().run_repeats = 7;
  vars::set_last_command(2, "Cancel");
  settings::write_setting_number("*\\FailStep", 12);
  settings::write_setting_text("*\\UserVariables\\login_username", "jane");
  // {currentstep} is the 0-based step argument plus one (4 gives 5); {total_steps} counts the
  // document's two steps; {current_file} is the slot.
  EXPECT_EQ(expand("{currentstep}/{total_steps} in {current_file}", 0, 4), "5/2 in 7");
  check({
      {"{repeatcount3}|{repeats5}|{repeat}", "007|00007|7"},
      {"{FILENAME}|{FILEBASENAME}|{FILEPATH}|{FILEEXT}", "C:\\Scripts\\Task.zks|Task.zks|C:\\Scripts|.zks"},
      {"{command}={cmd_id}", "Cancel=2"},
      {"{failstep}|{login_name}", "12|jane"},
  });
  doc().run_repeats = -1;
  // A negative repeat count shows as 0.
  EXPECT_EQ(expand("{repeats2}|{repeat}", 0, 4), "00|0");
  EXPECT_EQ(vars::ExpandText("{totalsteps}", 8, 0), "{totalsteps}");
}

TEST_F(ExpandTest, StepFieldTokens) {
  // Step N in a token is 1-based, and value3 reads value[2]. Field and token names ignore case;
  // step 0, a step past the end or an unknown field give empty text.
  script::Step& first = add("Write to Log", 16, "hello {username}");
  doc().set(first.value[2], "v3");
  doc().set(first.output, "Variable");
  doc().set(first.output_target, "%out");
  first.run_count = 3;
  add("Comment", 16, "{step[2].text}");
  // Expanded on its own first, so the step text case can compare against the same user name.
  const std::string user = expand("{username}");
  check({
      {"{step[1].action}|{step[1].value3}|{STEP[1].OUTPUT}|{step[1].output_option}", "Write to Log|v3|Variable|%out"},
      {"{step[1].run_attempts}|{step[1].category}", "3|16"},
      {"[{step[0].text}][{step[999].text}][{step[1].bogus}]", "[][][]"},
      // A value may hold tokens of kinds still to come, and a step naming itself ends.
      {"{step[1].text}", "hello " + user},
      {"{step[2].text}", "{step[2].text}"},
  });
}

TEST_F(ExpandTest, WindowTokensWithoutAWindow) {
  // The handle is printed as stored. Geometry tokens stay as text when no window is found, and the
  // name tokens become empty.
  run::set_current_window(1234567);
  check({
      {"{HWND}", "1234567"},
      {"{window_x}/{window_height}", "{window_x}/{window_height}"},
      {"[{WINDOW}][{win_class}][{WIN_ID}][{userdata}]", "[][][][]"},
  });
}

TEST_F(ExpandTest, MachineTokens) {
  const std::string exe = platform::fs::executable_path();
  EXPECT_EQ(expand("{zelko_exe}"), exe);
  EXPECT_EQ(expand("{OrlenRunner_exe}"), exe);
  const std::string dir = expand("{zelko_dir}");
  // The directory is a prefix of the executable path and ends with the separator.
  EXPECT_EQ(exe.rfind(dir, 0), 0u);
  EXPECT_EQ(dir.back(), platform::fs::separator());
  EXPECT_EQ(expand("{tempdir}"), platform::fs::temp_folder());
  const std::string temp = expand("{tempfile}");
  EXPECT_TRUE(platform::fs::exists(temp)) << temp;
  // A second call gives the same file name.
  EXPECT_EQ(expand("{tempfile}"), temp) << "one name for the life of the process";
  EXPECT_FALSE(expand("{username}").empty());
  EXPECT_FALSE(expand("{CURDIR}").empty());
  EXPECT_EQ(expand("{zelko_list}|{zelko_menu}"), "0|0");
  const std::string version = expand("{zelko_ver}");
  // The version has four dot-separated parts.
  EXPECT_EQ(std::count(version.begin(), version.end(), '.'), 3) << version;
  // The monitor count answers only to its lower-case spelling.
  EXPECT_EQ(expand("{MONITORS}"), "{MONITORS}");
  EXPECT_NE(expand("{monitors}"), "{monitors}");
}

// The stored login password is enciphered by rotating each byte left by its key byte.
TEST_F(ExpandTest, LoginPasswordIsDeciphered) {
  const std::string key = "PLOVERKIT", plain = "s3cret!";
  std::string stored = plain;
  for (size_t i = 0; i < stored.size(); ++i) {
    // The key repeats through i % key.size() and gives a shift from 0 to 7. A shift of 0 leaves
    // the byte as it is, and % 8 keeps the right shift within 0..7.
    const unsigned s = uint8_t(key[i % key.size()]) % 8;
    const uint8_t b = uint8_t(stored[i]);
    stored[i] = char(uint8_t((b << s) | (b >> ((8 - s) % 8))));
  }
  settings::write_setting_text("*\\UserVariables\\login_password", stored);
  EXPECT_EQ(expand("{login_password}"), plain);
}

TEST_F(ExpandTest, ClipboardAfterEveryOtherSubstitution) {
  platform::clipboard::set_text("clip 50%");
  // The clipboard is substituted last, so the "%" in its text is not taken as a variable marker.
  // The %clipboard spelling works as well.
  check({{"{CLIPBOARD}/%clipboard", "clip 50%/clip 50%"}});
}

TEST_F(ExpandTest, BuiltinStageNeedsACandidate) {
  run::set_log_level(2);
  // Register-like and byte-escape braces do not count as candidates, so the built-in stage does
  // not run and logs nothing.
  expand("{1x} {\\41}");
  EXPECT_EQ(log_text().find("System Variables"), std::string::npos);
  expand("{x}");
  // An unknown "{x}" is still a candidate, so the stage runs and logs even though nothing is
  // replaced.
  EXPECT_NE(log_text().find("    System Variables Processing Performed: \"{x}\"..."), std::string::npos);
}

TEST_F(ExpandTest, HostileTextsStayBounded) {
  store_variables();
  // A 10,000-character name is looked up by its first 62 characters only.
  const std::string long_name = "%" + std::string(10000, 'q');
  EXPECT_EQ(expand(long_name), long_name);
  // Registers that refer to each other grow a thousand-fold per level: the result stops at
  // the limit.
  vars::set_text_register(1, [] {
    std::string s;
    for (int i = 0; i < 1000; ++i) s += "{2}";
    return s;
  }());
  vars::set_text_register(2, [] {
    std::string s;
    for (int i = 0; i < 1000; ++i) s += "{3}";
    return s;
  }());
  vars::set_text_register(3, std::string(100, 'z'));
  const std::string big = expand("{1}");
  EXPECT_EQ(big.size(), vars::kMaxExpansion);
  EXPECT_EQ(big.find_first_not_of('z'), std::string::npos);
  vars::free_all_text_registers();
  // Deeply nested brackets in a formula.
  const std::string nested = "=%a" + std::string(5000, '[') + std::string(5000, ']');
  // Only checks that expansion returns text instead of running out of stack on 5000 nested
  // brackets.
  EXPECT_FALSE(expand(nested).empty());
}

TEST_F(ExpandTest, NestedExpansionDoesNotBlock) {
  vars::set_text_register(2, "inner");
  vars::ExpansionServices s;
  s.local_time = fixed_time;
  // The decipher service calls ExpandInto from inside an outer expansion; the test passes only if
  // this nested call finishes.
  s.decipher = [](std::string_view, std::string_view) { return vars::ExpandInto("{2}{2}", kSlot, 0, 8); };
  vars::SetExpansionServices(s);
  const std::string outer = expand("<{login_password}>");
  // "<innerin>" holds text from the inner expansion, which shows that the nested call finished and
  // the outer one went on.
  EXPECT_EQ(outer, "<innerin>");
}

}  // namespace
