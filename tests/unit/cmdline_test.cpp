/*
 * Tests the helpers that pick switches, switch values, a start step and %name=value variables out
 * of a command line. It also tests the settings path and instance name derived from the executable
 * path, and the main window's fallback geometry. Every test is a table of inputs and expected
 * results.
 */
#include "app/cmdline.h"

#include <gtest/gtest.h>

#include "app/main_window.h"
#include "store/settings.h"

namespace {

using namespace app;

TEST(Cmdline, SwitchesMatchWholeWordsInEitherSpelling) {
  struct Case {
    const char* line;
    const char* name;
    bool present;
  };
  // A switch matches in either case and with "-" or "/" first. It must also be a whole word, at
  // the start of the line or after a blank and followed by a blank or the end, which is why
  // "-Log", "-L-" and "a-L b" miss.
  const Case cases[] = {
      {"-L", "-L", true},
      {"/l", "-L", true},
      {"x.zks -l %a=1", "-L", true},
      {"-Log", "-L", false},
      {"-L-", "-L", false},
      {"a-L b", "-L", false},
      {"-F", "-F", true},
      {"/F -L", "-F", true},
      {"-r", "-r", true},
      {"-R file", "-r", true},
      {"", "-L", false},
      {"   -s 3", "-S", true},
      {"\t-L", "-L", false},  // only blanks separate switches
  };
  for (const Case& c : cases)
    EXPECT_EQ(cmdline::has_switch(c.line, c.name), c.present) << c.line << " / " << c.name;
}

TEST(Cmdline, SwitchValues) {
  struct Case {
    const char* line;
    const char* value;
  };
  // A quoted value runs to the next quote of either kind or to the end of the line. An unquoted
  // value ends at the next blank, so a path with a space is cut at "C:\\My".
  const Case cases[] = {
      {"-r C:\\a.zks -L", "C:\\a.zks"},
      {"-r \"C:\\My Scripts\\a.zks\" -L", "C:\\My Scripts\\a.zks"},
      {"-r 'x y.zks'", "x y.zks"},
      {"-r \"it's.zks\"", "it"},           // the value ends at a quote of either kind
      {"-r \"open ended", "open ended"},   // no closing quote: the rest of the line
      {"-r     spaced.zks", "spaced.zks"},
      {"-r", ""},
      {"-r ", ""},
      {"/R x.zks", "x.zks"},
      {"-L", ""},
      {"-r C:\\My Scripts\\a.zks", "C:\\My"},
  };
  for (const Case& c : cases) EXPECT_EQ(cmdline::switch_value(c.line, "-r"), c.value) << c.line;

  // At most 256 blanks are skipped before the value.
  EXPECT_EQ(cmdline::switch_value("-r" + std::string(256, ' ') + "x", "-r"), "x");
  // With 300 blanks the skipping stops before the "x", so the value is empty.
  EXPECT_EQ(cmdline::switch_value("-r" + std::string(300, ' ') + "x", "-r"), "");
}

TEST(Cmdline, HelpAndConsoleSwitches) {
  struct Case {
    const char* line;
    bool console;
    bool help;
  };
  // Help is "-?" as a whole word, and "/?" is not accepted. The console switch is "-c " found
  // anywhere in either case, so it needs its trailing blank but no leading one.
  const Case cases[] = {
      {"-?", false, true},
      {"x -?", false, true},
      {"x-?", false, false},
      {"/?", false, false},
      {"-? -c ", true, true},   // start-up tests "-c " first and then skips the help
      {"-C x", true, false},
      {"abc-c def", true, false},
      {"-c", false, false},     // "-c " needs its blank
  };
  for (const Case& c : cases) {
    EXPECT_EQ(cmdline::has_console_switch(c.line), c.console) << c.line;
    EXPECT_EQ(cmdline::has_help_switch(c.line), c.help) << c.line;
  }
}

TEST(Cmdline, StartStep) {
  struct Case {
    const char* line;
    int index;
  };
  // One is subtracted from the number to give an index, so "/S 10" gives 9 and "-S 0" gives -1. An
  // absent switch or a non-numeric value gives 0, and quotes around the number are dropped.
  const Case cases[] = {
      {"", 0},        {"-S 3", 2},   {"-s 3", 2},  {"/S 10", 9},  {"-S 1", 0},
      {"-S 0", -1},   {"-S -4", -5}, {"-S abc", 0}, {"-S", 0},    {"-S \"7\"", 6},
      {"-Step 3", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(cmdline::start_step(c.line), c.index) << c.line;
}

TEST(Cmdline, Variables) {
  using Vars = std::vector<std::pair<std::string, std::string>>;
  struct Case {
    const char* line;
    Vars vars;
  };
  const std::string long_name(70, 'n');
  // Text before the first "%" is ignored, and each "%" starts a field that is split at its first
  // "=". Fields with no "=" or an empty name are skipped, and an empty field ends the list. A
  // value runs to the next "%" with trailing blanks trimmed, so "5 -F" keeps the switch.
  const Case cases[] = {
      {"%foo=\"New Value\" %bar='x'", {{"foo", "New Value"}, {"bar", "x"}}},
      {"%a=1%b=2", {{"a", "1"}, {"b", "2"}}},
      {"%a %b=2", {{"b", "2"}}},                      // a field without "=" is skipped
      {"%a=1 %% %b=2", {{"a", "1"}}},                 // stop at the first empty field
      {"%x=\"say \"\"hi\"\"\"", {{"x", "say \"hi\""}}},  // doubled quotes stand for one
      {"%x=a=b   ", {{"x", "a=b"}}},
      {"%x=\"only leading", {{"x", "only leading"}}},
      {"%x=", {{"x", ""}}},
      {"%=orphan %y=1", {{"y", "1"}}},
      {"-L %v=5 -F", {{"v", "5 -F"}}},
      {"%a=1", {{"a", "1"}}},
      {"a=1", {}},          // no "%"
      {"%a", {}},           // no "="
      {"50% of x=1", {{" of x", "1"}}},
  };
  for (const Case& c : cases) {
    Vars got;
    for (const auto& v : cmdline::variables(c.line)) got.emplace_back(v.name, v.value);
    EXPECT_EQ(got, c.vars) << c.line;
  }

  // Names are cut to 62 characters, so 70 characters come back as 62.
  auto cut = cmdline::variables("%" + long_name + "=v");
  ASSERT_EQ(cut.size(), 1u);
  EXPECT_EQ(cut[0].name, std::string(62, 'n'));
}

TEST(Cmdline, NamesFromTheExecutablePath) {
  struct Case {
    const char* exe;
    const char* ini;
    const char* instance;
  };
  // The settings path is the executable path up to its first dot, even a dot in a folder name,
  // followed by ".ini". The instance name turns backslashes into underscores but keeps forward
  // slashes and case.
  const Case cases[] = {
      {"C:\\Tools\\Task.exe", "C:\\Tools\\Task.ini", "C:_Tools_Task.exe"},
      {"C:\\Tools\\TASK.EXE", "C:\\Tools\\TASK.ini", "C:_Tools_TASK.EXE"},
      {"C:\\my.exe.files\\Task.exe", "C:\\my.ini", "C:_my.exe.files_Task.exe"},
      {"/opt/zelko/zelko", "/opt/zelko/zelko.ini", "/opt/zelko/zelko"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(settings::settings_file_path(c.exe), c.ini) << c.exe;
    EXPECT_EQ(cmdline::instance_name(c.exe), c.instance) << c.exe;
  }
  std::string deep = "C:\\" + std::string(300, 'd') + "\\Task.exe";
  EXPECT_EQ(settings::settings_file_path(deep).size(), settings::kMaxSettingsPath);
}

TEST(MainWindow, GeometryFallsBackToTheScreenDefault) {
  struct Case {
    WindowRect stored;
    int screen_w, screen_h;
    WindowRect want;
  };
  // A stored width or height under 50 takes the default. On screens up to 1024 high the default is
  // inset by 50 on each side (1280x1024 gives 50,50,1180,924); taller screens get a fixed 1080x824
  // at 100,100.
  const Case cases[] = {
      {{10, 20, 800, 600}, 1280, 1024, {10, 20, 800, 600}},
      {{10, 20, 40, 600}, 1280, 1024, {50, 50, 1180, 924}},      // too narrow
      {{10, 20, 800, 49}, 1024, 768, {50, 50, 924, 668}},        // too low
      {{0, 0, 0, 0}, 1920, 1200, {100, 100, 1080, 824}},         // tall screen
      {{0, 0, 0, 0}, 1280, 1025, {100, 100, 1080, 824}},
      {{5, 5, 50, 50}, 800, 600, {5, 5, 50, 50}},
  };
  for (const Case& c : cases) {
    WindowRect r = window_geometry(c.stored, c.screen_w, c.screen_h);
    EXPECT_EQ((std::vector<int>{r.left, r.top, r.width, r.height}),
              (std::vector<int>{c.want.left, c.want.top, c.want.width, c.want.height}))
        << c.stored.width << "x" << c.stored.height << " on " << c.screen_w << "x" << c.screen_h;
  }
}

}  // namespace
