/*
 * Tests the saving of a step's output value through SaveStepOutput to each kind of destination a
 * step can name: numbered registers, script variables, the clipboard, files, workbooks, PDF
 * documents, the debugger output, a message box and environment variables. Each test adds steps
 * with with_output, which gives a destination kind and a target, then saves values by step index
 * and checks the stored result and the log lines written for it. The return value is 1 when the
 * run goes on and -1 when the message box is cancelled.
 */
#include <gtest/gtest.h>

#include <string>

#include "lib/sheet/sheet.h"
#include "platform/clipboard.h"
#include "platform/fs.h"
#include "platform/environment.h"
#include "vars/expand.h"
#include "vars_fixture.h"

namespace {

// save passes the fixture's slot; index 0 is the first step added, and tests that add several
// steps pass doc().step_count() - 1 to reach the newest.
class OutputTest : public VarsFixture {
 protected:
  static int save(std::string_view value, int index = 0) {
    return vars::SaveStepOutput(kSlot, index, value);
  }
};

// The kinds Variable and Message fill registers {3} and {9}, while a lower-case kind, {0} and {10}
// send the value to the variable store instead.
TEST_F(OutputTest, RegistersTakeTheValueAndNeverTheRegistry) {
  struct Case {
    const char* kind;
    const char* target;
    int reg;  // 0: not a register
  } cases[] = {
      {"Variable", "{3}", 3}, {"Message", "{9}", 9}, {"variable", "{4}", 0},  // lower case: a variable
      {"Variable", "{0}", 0}, {"Variable", "{10}", 0},
  };
  for (const Case& c : cases) {
    with_output("Set Variable", c.kind, c.target);
    save("abc", doc().step_count() - 1);
    if (c.reg) {
      ASSERT_NE(vars::text_register(c.reg), nullptr) << c.target;
      EXPECT_EQ(*vars::text_register(c.reg), "abc");
    }
    // A register save leaves the variable store untouched, while every other case stores a
    // variable.
    EXPECT_EQ(vars::variable_size(c.target), c.reg ? 0u : 4u) << c.kind << " " << c.target;
  }
  // The log line of a register gives the value in quotes and its length in bytes.
  EXPECT_EQ(log_lines()[0], "    {3} = \"abc\" (3 bytes)");
}

// 257 characters are still logged and 258 are not, though the register takes the full 258.
TEST_F(OutputTest, LongRegisterValuesAreNotLogged) {
  with_output("Set Variable", "Variable", "{1}");
  save(std::string(257, 'a'));
  save(std::string(258, 'b'));
  ASSERT_EQ(log_lines().size(), 1u);
  EXPECT_EQ(*vars::text_register(1), std::string(258, 'b'));
}

// Short numbers such as 5 and -1.25 are logged without a length, while 123456, 1,2 and words carry
// one; a control byte or 0xFF logs only the length, and a 300-character value shows 228 characters
// and "...".
TEST_F(OutputTest, VariablesAreStoredAndLoggedByKind) {
  with_output("Set Variable", "Variable", "%Count");
  std::string binary("a\x01z", 3);
  struct Case {
    std::string value, line;
  } cases[] = {
      {"5", "    %Count = \"5\""},
      {"-1.25", "    %Count = \"-1.25\""},
      {"123456", "    %Count = \"123456\" (6 bytes)"},
      {"1,2", "    %Count = \"1,2\" (3 bytes)"},
      {"two words", "    %Count = \"two words\" (9 bytes)"},
      {binary, "    %Count = 3 bytes (binary)"},
      {"ends \xFF", "    %Count = 6 bytes (binary)"},
      {std::string(300, 'x'), "    %Count = \"" + std::string(228, 'x') + "...\" (300 bytes)"},
  };
  for (const Case& c : cases) {
    // The target %Count is read back as count, so the leading % is not part of the name and the
    // lookup does not depend on case.
    EXPECT_EQ(save(c.value), 1);
    EXPECT_EQ(variable("count"), c.value);
  }
  std::vector<std::string> lines = log_lines();
  ASSERT_EQ(lines.size(), std::size(cases));
  for (size_t i = 0; i < lines.size(); ++i) EXPECT_EQ(lines[i], cases[i].line);
}

// The name ends at the first character that is not a name character, so "total sum" stores total;
// brackets, dots and underscores stay, and 70 characters are cut to 62.
TEST_F(OutputTest, VariableNamesAreTheLeadingRunOfNameCharactersCutAt62) {
  struct Case {
    std::string target, name;
  } cases[] = {
      {"total sum", "total"},
      {"list[3]", "list[3]"},
      {"a.b_c", "a.b_c"},
      {std::string(70, 'n'), std::string(62, 'n')},
  };
  for (const Case& c : cases) {
    with_output("Set Variable", "Variable", c.target);
    save("v", doc().step_count() - 1);
    EXPECT_EQ(variable(c.name), "v") << c.target;
  }
  // Four cases give four distinct variables, so no cut name fell together with another.
  EXPECT_EQ(vars::variable_count(), int(std::size(cases)));
}

TEST_F(OutputTest, NoNameWritesNothing) {
  // Neither an empty name nor one that begins outside the name characters may reach the
  // key's default value.
  with_output("Set Variable", "Variable", "");
  with_output("Set Variable", "Variable", " x");
  save("v", 0);
  save("v", 1);
  // The two saves log a single warning between them, store no variable and write nothing under the
  // user variables key.
  EXPECT_EQ(vars::variable_count(), 0);
  EXPECT_EQ(registry::test("HKEY_CURRENT_USER\\SOFTWARE\\ZelkoVarsTest\\UserVariables\\"), 0u);
  EXPECT_EQ(log_lines(), std::vector<std::string>{"    WARNING: No variable name provided"});
}

// On a retry, with run_count above 1, exactly "0" or an empty value is ignored, so 41 survives
// attempts 2 and 3; "00" on a retry and "0" on a first attempt replace it.
TEST_F(OutputTest, AFailedRetryKeepsTheEarlierResult) {
  script::Step& s = with_output("Set Variable", "Variable", "result");
  struct Case {
    int attempts;
    const char* value;
    const char* stored;
  } cases[] = {
      {1, "41", "41"}, {2, "0", "41"}, {3, "", "41"}, {2, "00", "00"}, {1, "0", "0"},
  };
  for (const Case& c : cases) {
    s.run_count = c.attempts;
    save(c.value);
    EXPECT_EQ(variable("result"), c.stored) << c.attempts << " " << c.value;
  }
}

// An empty kind stores and logs nothing, yet still returns 1 so the run goes on.
TEST_F(OutputTest, NoDestinationDoesNothing) {
  with_output("Set Variable", "", "x");
  EXPECT_EQ(save("v"), 1);
  EXPECT_EQ(vars::variable_count(), 0);
  EXPECT_EQ(log_text(), "");
}

// The kind is matched without regard to case, and "to clip" reaches the clipboard too.
TEST_F(OutputTest, Clipboard) {
  for (const char* kind : {"Clipboard", "CLIPBOARD", "to clip"}) {
    with_output("Set Variable", kind, "");
    save(kind, doc().step_count() - 1);
    std::string text;
    ASSERT_TRUE(platform::clipboard::get_text(&text));
    EXPECT_EQ(text, kind);
  }
  // 600 characters are saved in full, while the log shows only 517 of them.
  save(std::string(600, 'c'));
  std::vector<std::string> lines = log_lines();
  EXPECT_EQ(lines[0], "    Saving 9 byte(s) to clipboard: \"Clipboard\"");
  EXPECT_EQ(lines.back(), "    Saving 600 byte(s) to clipboard: \"" + std::string(517, 'c') + "\"");
}

// The temporary file is removed before and after each test, so a file left by an earlier run
// cannot change the result.
class OutputFileTest : public OutputTest {
 protected:
  void SetUp() override {
    OutputTest::SetUp();
    path_ = platform::fs::temp_folder() + "zelko_output_test.bin";
    platform::fs::remove_file(path_);
  }
  void TearDown() override {
    platform::fs::remove_file(path_);
    OutputTest::TearDown();
  }
  std::string path_;
};

// The value holds a NUL and a CR LF; the file must end up exactly nine bytes, so the longer older
// content is replaced rather than written over from its start.
TEST_F(OutputFileTest, TheFileHoldsExactlyTheValue) {
  std::string value("bin\0ary\r\n", 9);
  for (const char* kind : {"File", "text file", "FILE"}) {
    with_output("Set Variable", kind, path_);
    platform::fs::write_file(path_, "older and longer content");
    save(value, doc().step_count() - 1);
    std::string data;
    ASSERT_TRUE(platform::fs::read_file(path_, &data)) << kind;
    EXPECT_EQ(data, value) << kind;
  }
  // The logged preview stops at the NUL, showing "bin" of the nine bytes.
  EXPECT_EQ(log_lines()[0], "    Saving 9 byte(s) to file [" + path_ + "]: \"bin\"");
}

// An empty value removes the file instead of leaving an empty one.
TEST_F(OutputFileTest, AnEmptyValueDeletesTheFile) {
  with_output("Set Variable", "File", path_);
  platform::fs::write_file(path_, "old");
  save("");
  EXPECT_FALSE(platform::fs::exists(path_));
}

// A file in a missing folder logs an error and the step goes on; an empty file name logs a warning
// naming the step one-based, [Step 2] for index 1.
TEST_F(OutputFileTest, FailuresAndMissingNames) {
  std::string bad = platform::fs::temp_folder() + "no_such_folder_zelko" +
                    platform::fs::separator() + "x.txt";
  with_output("Set Variable", "File", bad);
  with_output("Set Variable", "File", "");
  save("data", 0);
  save("data", 1);
  EXPECT_EQ(log_lines(), (std::vector<std::string>{
                             "    ERROR saving 4 byte(s) to file \"" + bad + "\"",
                             "    WARNING: Invalid \"Save Output\" destination for [Step 2]",
                         }));
}

// The tab-separated lines become workbook rows, so the 12 of the second line's second field reads
// back at 1, 2, 2 as a number; the PDF gets size 14 at the 72 738 start, and an unknown kind only
// warns.
TEST_F(OutputFileTest, WorkbooksAndPdfDocumentsAreWrittenByTheirWriters) {
  const std::string book = path_ + ".xls", document = path_ + ".pdf";
  with_output("Set Variable", "Excel", book);
  with_output("Set Variable", "Adobe PDF", document);
  with_output("Set Variable", "Nowhere", "x");
  EXPECT_EQ(save("name\tcount\r\nbolts\t12", 0), 1);
  EXPECT_EQ(save("first line\r\nsecond line", 1), 1);
  EXPECT_EQ(save("v", 2), 1);
  sheet::CellValue cell;
  std::string error, pdf;
  ASSERT_TRUE(sheet::read_cell(book, 1, 2, 2, &cell, &error)) << error;
  EXPECT_EQ(cell.number, 12);
  ASSERT_TRUE(platform::fs::read_file(document, &pdf));
  EXPECT_NE(pdf.find("/BaseFont /Helvetica"), std::string::npos);
  EXPECT_NE(pdf.find("/F1 14 Tf\n72 738 Td"), std::string::npos);
  EXPECT_NE(pdf.find("(second line) Tj"), std::string::npos);
  EXPECT_EQ(log_lines(), (std::vector<std::string>{"    WARNING: Invalid \"Save Output\" destination for [Step 3]"}));
  // A writer that fails says so in the log; the step goes on.
  with_output("Set Variable", "Excel", book);
  // The value is 17 bytes: a, a tab and the 15 characters of bgcolor=nothing.
  EXPECT_EQ(save("a\tbgcolor=nothing", 3), 1);
  EXPECT_EQ(log_lines().back(), "    ERROR saving 17 byte(s) to workbook \"" + book +
                                    "\": Cell B1: unknown colour \"nothing\" in \"bgcolor=\"");
  // The failed write leaves the workbook written before it readable.
  ASSERT_TRUE(sheet::read_cell(book, 1, 2, 2, &cell, &error)) << "the older file is kept";
  platform::fs::remove_file(book);
  platform::fs::remove_file(document);
}

// Each line goes out as its own text with its line end turned into blanks, two for CR LF and one
// for LF.
TEST_F(OutputTest, OutputPaneLinesGoToTheDebuggerOutput) {
  with_output("Set Variable", "Output", "");
  save("one\r\ntwo\nthree");
  EXPECT_EQ(debug_texts, (std::vector<std::string>{"one  ", "two ", "three"}));
  debug_texts.clear();
  // 487 characters pass whole; anything longer is cut to 487 with the truncation marker appended.
  save(std::string(487, 'x'));
  EXPECT_EQ(debug_texts, std::vector<std::string>{std::string(487, 'x')});
  debug_texts.clear();
  save(std::string(600, 'y'));
  EXPECT_EQ(debug_texts,
            std::vector<std::string>{std::string(487, 'y') + "  <<< DATA TRUNCATED >>>  "});
}

// The box shows at most 487 characters plus the marker, and its title names the step one-based;
// the fixture's answer decides which button the box returns.
TEST_F(OutputTest, MessageBoxShowsTheValueAndCancelStopsTheRun) {
  add("Comment", 16);
  with_output("Set Variable", "Message", "");
  EXPECT_EQ(save(std::string(600, 'm'), 1), 1);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, std::string(487, 'm') + "  <<< DATA TRUNCATED >>>");
  EXPECT_EQ(boxes[0].title, "[Step 2] Data Result  (Press Cancel to Stop)");
  EXPECT_FALSE(run::stop_requested());

  // With Cancel as the answer, save returns -1 and a stop of the run is requested.
  answer = platform::dialog::kIdCancel;
  EXPECT_EQ(save("short", 1), -1);
  EXPECT_EQ(boxes[1].text, "short");
  EXPECT_TRUE(run::stop_requested());
}

// A target in percent signs names the environment variable; the value goes to the process
// environment and to the user's Environment key, and an empty value removes it from both.
TEST_F(OutputTest, EnvironmentDestinationSetsAndRemoves) {
  with_output("Set Variable", "Environment", "%ZELKO_OUT_TEST%");
  save("from output");
  std::string value;
  EXPECT_TRUE(platform::environment::get_variable("ZELKO_OUT_TEST", &value));
  EXPECT_EQ(value, "from output");
  EXPECT_EQ(registry::read_text("HKEY_CURRENT_USER\\Environment\\ZELKO_OUT_TEST"), "from output");
  save("");
  EXPECT_FALSE(platform::environment::get_variable("ZELKO_OUT_TEST", &value));
  EXPECT_EQ(registry::test("HKEY_CURRENT_USER\\Environment\\ZELKO_OUT_TEST"), 0u);
}

}  // namespace
