/*
 * Tests IF conditions by running one step through engine::dispatch_step. holds replaces the slot's
 * document with a single family 14 step carrying the text, options and first value, and returns
 * whether dispatch gave kSuccess. Flow state is reset around each test and before each step. Tests
 * check outcomes, log lines, and conditions on files, the registry, the clipboard and the
 * environment, removing whatever they create.
 */
#include <gtest/gtest.h>

#include "engine/dispatch.h"

#include <filesystem>

#include "store/registry.h"

#include "run/blocks.h"
#include "platform/clipboard.h"
#include "run_fixture.h"

namespace {

// One IF step at a time, run by the family handler: 1 when its condition holds.
class ConditionTest : public RunFixture {
 protected:
  void SetUp() override {
    RunFixture::SetUp();
    run::reset_flow_state(kSlot);
  }
  void TearDown() override {
    run::reset_flow_state(kSlot);
    RunFixture::TearDown();
  }

  bool holds(std::string_view action, std::string_view text, std::string_view options = {},
             std::string_view value = {}) {
    // This leaves the new step alone at index 0, with no flow state left over from the previous
    // call.
    script::free_document(kSlot);
    run::reset_flow_state(kSlot);
    // 14 is the family the catalogue gives IF actions such as "IF Pixel Equals".
    script::Step& s = add(action, 14, text);
    doc().set(s.options, options);
    doc().set(s.value[0], value);
    return engine::dispatch_step(kSlot, 0, *script::step_at(kSlot, 0)) == run::kSuccess;
  }
};

TEST_F(ConditionTest, TextComparesByTheFirstOptionWordItHolds) {
  struct Case {
    std::string options, value, tested;
    bool expected;
  };
  // With no option word the condition holds for any non-empty text, and "IF NOT" inverts the
  // result. Length words compare the text's length with the value read as a number. Contains Only
  // needs every character of the text to be in the value, and Contains Any needs one character of
  // the value to be in the text. An empty value makes Length, Contains and Ends With false.
  const Case cases[] = {
      {"", "", "x", true},
      {"", "", "", false},
      {"Is Empty", "zz", "", true},
      {"Is Empty", "", "a", false},
      {"Is Empty,IF NOT", "", "", false},
      {"Equals Exact Value", "Abc", "Abc", true},
      {"Equals Exact Value", "abc", "Abc", false},
      {"Equals Exact Value", "", "", true},
      {"Equals Exact Value", "x", "", false},
      {"Equals Insensitive Value", "abc", "ABC", true},
      {"Equals Value", "abc", "abc", false},  // neither exact nor insensitive
      {"Length equal", "3", "abc", true},
      {"Length less than", "3", "ab", true},
      {"Length more than", "3", "ab", false},
      {"Length equal", "", "", false},
      {"Contains Exact", "b", "abc", true},
      {"Contains Exact", "B", "abc", false},
      {"Contains Insensitive", "B", "abc", true},
      {"Contains Only", "abc", "cab", true},
      {"Contains Only", "ab", "abc", false},
      {"Contains Any", "xyc", "abc", true},
      {"Contains Any", "xyz", "abc", false},
      {"Contains Exact", "", "abc", false},
      {"Starts With", "AB", "abc", true},
      {"Starts With", "bc", "abc", false},
      {"Ends With", "BC", "abc", true},
      {"Ends With", "", "abc", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(holds("IF Text", c.tested, c.options, c.value), c.expected)
        << "[" << c.options << "] value [" << c.value << "] tested [" << c.tested << "]";
}

TEST_F(ConditionTest, TextLogsBothTextsAndTheOutcome) {
  holds("IF Text", "ABC", "Equals Insensitive Value", "abc");
  // The value is logged first and the tested text second, each with its length.
  std::vector<std::string> expected = {
      "    Text Strings:  [abc] (len:3) -- [ABC] (len:3)",
      "    \"IF\" check evaluated to TRUE",
  };
  EXPECT_EQ(log_lines(), expected);
}

TEST_F(ConditionTest, ExpressionWarnsWhenItMixesConnectors) {
  EXPECT_TRUE(holds("IF Expression", "1<2"));
  EXPECT_FALSE(holds("IF Expression", "2<1 || 3<1"));
  // Removing the log keeps only the next step's lines. Mixing || and && logs a warning, but the
  // expression is still evaluated.
  std::filesystem::remove(log_path_);
  EXPECT_TRUE(holds("IF Expression", "1=1 || 2=3 && 3=3"));
  std::vector<std::string> lines = log_lines();
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], "    Expression: [1=1 || 2=3 && 3=3]");
  EXPECT_EQ(lines[1].rfind("    WARNING: Expressions can have either || or &&", 0), 0u);
  EXPECT_EQ(lines[2], "    \"IF\" check evaluated to TRUE");
}

TEST_F(ConditionTest, FilesAndFoldersExistByKind) {
  namespace fs = std::filesystem;
  fs::path dir = fs::path(platform::fs::temp_folder()) / "zelko_conditions";
  fs::create_directories(dir / "sub");
  // One file and one subfolder let each action be checked against the other kind, and names may
  // carry * and ? wildcards.
  platform::fs::write_file((dir / "data.flowtest").string(), "x");
  std::string base = dir.string() + platform::fs::separator();
  struct Case {
    std::string action, name;
    bool expected;
  };
  const Case cases[] = {
      {"IF File Exists", base + "data.flowtest", true},
      {"IF Folder Exists", base + "data.flowtest", false},
      {"IF Folder Exists", base + "sub", true},
      {"IF File Exists", base + "sub", false},
      {"IF File Exists", base + "missing", false},
      {"IF File Exists", base + "*.flowtest", true},
      {"IF File Exists", base + "*.none", false},
      {"IF Folder Exists", base + "s?b", true},
  };
  for (const Case& c : cases) EXPECT_EQ(holds(c.action, c.name), c.expected) << c.action << " " << c.name;
  fs::remove_all(dir);
}

TEST_F(ConditionTest, RegistryKeysAndValuesExist) {
  const std::string key = "HKEY_CURRENT_USER\\Software\\ZelkoFlowConditions\\";
  // A path ending in a backslash checks the key itself, while otherwise the last part names a
  // value in the key.
  registry::write(key + "Name", registry::kSz, "value");
  EXPECT_TRUE(holds("IF Registry Key Exists", key + "Name"));
  EXPECT_TRUE(holds("IF Registry Key Exists", key));
  EXPECT_FALSE(holds("IF Registry Key Exists", key + "Missing"));
  EXPECT_FALSE(holds("IF Registry Key Exists", "HKEY_CURRENT_USER\\Software\\ZelkoFlowNoKey\\"));
  registry::remove_key("Software\\ZelkoFlowConditions");
}

TEST_F(ConditionTest, ClipboardIsEmptyHoldsOrEqualsTheText) {
  struct Case {
    std::string held, options, text;
    bool expected;
  };
  // With no option word the clipboard must equal the text exactly. Partial searches for it without
  // regard to case, and an empty text is false even on an empty clipboard.
  const Case cases[] = {
      {"", "Is Empty", "", true},
      {"x", "Is Empty", "", false},
      {"x", "Any Text", "", true},
      {"", "Any Text", "", false},
      {"Hello World", "", "Hello World", true},
      {"Hello World", "", "hello world", false},
      {"Hello World", "Partial", "WORLD", true},
      {"Hello World", "Insensitive", "hello world", true},
      {"", "", "", false},
  };
  for (const Case& c : cases) {
    platform::clipboard::set_text(c.held);
    EXPECT_EQ(holds("IF Clipboard Contains", c.text, c.options), c.expected)
        << "[" << c.held << "] " << c.options << " [" << c.text << "]";
  }
  platform::clipboard::clear();
}

TEST_F(ConditionTest, EnvironmentVariablesAreSetWhenNotEmpty) {
  // Numeric accepts a sign and a decimal point but rejects trailing letters. The unknown option
  // word "Other" is false.
  EXPECT_TRUE(holds("IF Variable", "%PATH%", "Exists"));
  EXPECT_FALSE(holds("IF Variable", "%ZELKO_FLOW_SURELY_UNSET%", "Defined"));
  EXPECT_TRUE(holds("IF Variable", "%ZELKO_FLOW_SURELY_UNSET%", "Exists,IF NOT"));
  EXPECT_TRUE(holds("IF Variable", "-12.5", "Numeric"));
  EXPECT_FALSE(holds("IF Variable", "12a", "Numeric"));
  EXPECT_FALSE(holds("IF Variable", "%PATH%", "Other"));
}

TEST_F(ConditionTest, ConditionsWithoutTheirSubsystemAreFalse) {
  // "IF NOT" turns a failed check into true, and the window check still logs the title it searched
  // for.
  EXPECT_FALSE(holds("IF Internet", "http://example.com"));
  EXPECT_TRUE(holds("IF Internet", "", "IF NOT"));
  EXPECT_FALSE(holds("IF Window Exists", "No such window"));
  EXPECT_NE(log_text().find("    Window:  [No such window]  (0)"), std::string::npos);
  EXPECT_FALSE(holds("IF Pixel Equals", "FF0000", "", "10,10"));
  EXPECT_FALSE(holds("IF Process is Running", "no-such-program.exe"));
}

}  // namespace
