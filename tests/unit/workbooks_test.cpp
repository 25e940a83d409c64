// The workbook actions against a spreadsheet program of the test's own (an automation backend
// that records every call and answers from a table), and against none: the table writer, the
// file fallback of Get Cell, the error texts and the end-of-run clean-up.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "lib/sheet/sheet.h"
#include "platform/automation.h"
#include "platform/fs.h"
#include "run/hooks.h"
#include "vars/dates.h"
#include "vars/store.h"
#include "vars_fixture.h"

namespace {

namespace au = platform::automation;

// A spreadsheet program in the test: objects are labels, every call one line.
class FakeProgram : public au::Backend {
 public:
  // A canned reply shaped like au::Value. Kind says which field counts, and an array gives rows,
  // columns and a flat cells list in row order, which fill copies level by level.
  struct Answer {
    au::Value::Kind kind = au::Value::Kind::kEmpty;
    int64_t integer = 0;
    double number = 0;
    std::string text;
    int rows = 0, columns = 0;
    std::vector<Answer> cells;
  };

  // When false, initialise fails with an error text, so a test can run a step with no program
  // behind the automation layer.
  bool available = true;
  // Any value other than kDone makes create fail and return exactly that value, so each failure
  // kind reaches the step's error text.
  au::Created made = au::Created::kDone;
  // Every invoke adds a line here before it checks for failure, so a call that fails is still
  // recorded; take empties the list.
  std::vector<std::string> calls;
  std::map<std::string, Answer> answers;  // "Range(B3).Value" -> what a read gives
  std::set<std::string> failing;          // "Workbooks.Open" -> the call fails
  // Each id handed out maps to its label until release erases it, so an empty map means every
  // object made was let go.
  std::map<uintptr_t, std::string> live;
  // Tests compare finished with initialised to check that each start of the automation layer had a
  // matching end.
  int initialised = 0, finished = 0;

  // Only the unavailable case sets the error text; a success just counts the start.
  bool initialise(std::string* error) override {
    if (!available) {
      *error = "no program";
      return false;
    }
    ++initialised;
    return true;
  }
  void finish() override { ++finished; }
  // The program name is ignored; on success the single call line "create" is recorded and the root
  // object gets the label "Application".
  au::Created create(std::string_view, au::Object* out, std::string* error) override {
    if (made != au::Created::kDone) {
      *error = "cannot make it";
      return made;
    }
    calls.push_back("create");
    *out = au::Object(make("Application"));
    return au::Created::kDone;
  }
  // Records the call, fails when label.member is in failing, and otherwise answers. A member that
  // names a sub-object gets a new labelled object, except on a put. Anything else takes its answer
  // from the table, with the arguments left out of the key.
  bool invoke(uintptr_t object, std::string_view member, au::Call call, std::span<const au::Argument> args,
              au::Value* result, std::string* error) override {
    // at() throws when the id was released or never made, so a call on a released object fails the
    // test instead of passing quietly.
    const std::string label = live.at(object);
    std::string line = label + "." + std::string(member) + " " + how(call);
    for (const au::Argument& a : args) line += " " + shown(a);
    calls.push_back(line);
    const std::string key = label + "." + std::string(member);
    if (failing.count(key)) {
      *error = "fault in " + key;
      return false;
    }
    // With no result pointer the call succeeds after being recorded; no object is made and no
    // answer is read.
    if (!result) return true;
    // For example, Worksheets with "Sheet2" gives "Sheet(Sheet2)" and Range with "B3" gives
    // "Range(B3)", so a key such as "Range(B3).Value" reaches exactly that cell.
    std::string made_label = object_label(member, args);
    if (!made_label.empty() && call != au::Call::kPut) {
      result->kind = au::Value::Kind::kObject;
      result->object = au::Object(make(made_label));
      return true;
    }
    // With no entry for the key, the result stays as the caller passed it.
    auto it = answers.find(key);
    if (it != answers.end()) fill(it->second, result);
    return true;
  }
  void release(uintptr_t object) override { live.erase(object); }

  // Swapping returns the recorded calls and clears them in one step, so each check sees only the
  // calls since the last take.
  std::vector<std::string> take() {
    std::vector<std::string> out;
    out.swap(calls);
    return out;
  }

 private:
  // Ids start at 1 and only grow, so a released id never comes back under another label.
  uintptr_t make(const std::string& label) {
    uintptr_t id = ++next_;
    live[id] = label;
    return id;
  }
  static std::string how(au::Call call) {
    return call == au::Call::kGet ? "get" : call == au::Call::kPut ? "put" : "method";
  }
  // The prefixes tell the argument kinds apart in the recorded lines; a date prints as its serial
  // number, for example 40172.
  static std::string shown(const au::Argument& a) {
    switch (a.kind) {
      case au::Argument::Kind::kInteger: return "I4:" + std::to_string(a.integer);
      case au::Argument::Kind::kNumber: return "R8:" + vars_number(a.number);
      case au::Argument::Kind::kDate: return "DATE:" + vars_number(a.number);
      case au::Argument::Kind::kText: return "BSTR:" + a.text;
    }
    return {};
  }
  // %.15g keeps at most 15 significant digits and drops trailing zeros, so 1234.5 prints "1234.5"
  // and 10 prints "10".
  static std::string vars_number(double d) {
    char buf[40];
    std::snprintf(buf, sizeof buf, "%.15g", d);
    return buf;
  }
  // Only the first argument's text is used. Open and Add both give the label "Workbook", so every
  // workbook shares one label. An empty result means the member returns a plain value, not an
  // object.
  static std::string object_label(std::string_view member, std::span<const au::Argument> args) {
    const std::string arg = args.empty() ? std::string() : args[0].text;
    if (member == "Workbooks") return "Workbooks";
    if (member == "Open" || member == "Add") return "Workbook";
    if (member == "ActiveSheet") return "Sheet";
    if (member == "Worksheets") return "Sheet(" + arg + ")";
    if (member == "Range") return "Range(" + arg + ")";
    if (member == "Font" || member == "Interior" || member == "Borders" || member == "UsedRange" ||
        member == "Rows" || member == "Columns")
      return std::string(member);
    return {};
  }
  // Resizes cells to the answer's size before copying each one, so a nested array arrives whole
  // and no old cells are left over.
  static void fill(const Answer& a, au::Value* v) {
    v->kind = a.kind;
    v->integer = a.integer;
    v->number = a.number;
    v->text = a.text;
    v->rows = a.rows;
    v->columns = a.columns;
    v->cells.resize(a.cells.size());
    for (size_t i = 0; i < a.cells.size(); ++i) fill(a.cells[i], &v->cells[i]);
  }

  uintptr_t next_ = 0;
};

using Kind = au::Value::Kind;
// The positional order of the fields is kind, integer, number, text, rows, columns, cells; each
// helper fills one value field and leaves the rest at zero or empty.
FakeProgram::Answer integer(int64_t n) { return {Kind::kInteger, n, 0, {}, 0, 0, {}}; }
FakeProgram::Answer number(double d) { return {Kind::kNumber, 0, d, {}, 0, 0, {}}; }
FakeProgram::Answer text(std::string s) { return {Kind::kText, 0, 0, std::move(s), 0, 0, {}}; }

class WorkbooksTest : public VarsFixture {
 protected:
  // An empty locale lets numbers such as "1,234" and dates such as "12/25/2009" parse in the
  // default form. The folder carries the test's name so tests never share a file. Removing the
  // book first makes the first Open find no file.
  void SetUp() override {
    VarsFixture::SetUp();
    vars::SetCurrentLocale({});
    au::set_backend(&program);
    folder = platform::fs::temp_folder() + "zelko_workbooks_" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name();
    platform::fs::create_folders(folder);
    book = folder + platform::fs::separator() + "book.xls";
    platform::fs::remove_file(book);
  }
  // The release hook runs while the fake is still installed, so workbooks a test left open are
  // released through it before the backend is detached.
  void TearDown() override {
    run::run_hooks(run::Hook::kReleaseWorkbooks, kSlot);
    au::set_backend(nullptr);
    platform::fs::remove_file(book);
    VarsFixture::TearDown();
  }

  // Adds a workbook step and runs it: the handler's result.
  int run_step(std::string_view action, std::string_view value2 = {}, std::string_view text = {},
               std::string_view options = {}, std::string_view value3 = {}) {
    // value[0] always holds the book path. The second argument is a cell or a column separator.
    // The last one is a format value, a Get Cell separator or a row separator, depending on the
    // action.
    script::Step& s = add(action, 10, text);
    doc().set(s.value[0], book);
    doc().set(s.value[1], value2);
    doc().set(s.value[2], value3);
    doc().set(s.options, options);
    // The result goes to the variable "result", which variable("result") reads back.
    doc().set(s.output, "Variable");
    doc().set(s.output_target, "result");
    s.has_output = true;
    // Clearing first makes step_error describe only this step.
    run::clear_step_error();
    int index = doc().step_count() - 1;
    // The handler's return is 0 on failure; for Open Workbook it is the workbook's number, 1 to 8.
    return engine::dispatch_step(kSlot, index, *script::step_at(kSlot, index));
  }

  // Opens the book (not hidden) and forgets the calls that took.
  void open_book() {
    // An ASSERT inside a void helper only returns from the helper, so the calling test goes on
    // after a failed open.
    ASSERT_EQ(run_step("Open Workbook"), 1) << run::step_error();
    program.take();
  }

  FakeProgram program;
  std::string folder, book;
};

// Open with no file adds a new workbook and selects Sheet2!B3. Set Cell reads the cell's Value
// before writing it. Close then asks the collection for its count.
TEST_F(WorkbooksTest, OpenSetSaveAndCloseCallTheProgramInOrder) {
  EXPECT_EQ(run_step("Open Workbook", "Sheet2!B3"), 1) << run::step_error();
  EXPECT_EQ(run_step("Set Cell", "C4", "42"), 1);
  EXPECT_EQ(run_step("Save Workbook"), 1);
  EXPECT_EQ(run_step("Close Workbook"), 1);
  // Activate appears twice in a row after Add; the list fixes the exact order, so any extra or
  // reordered call fails.
  EXPECT_EQ(program.take(), (std::vector<std::string>{
                                "create",
                                "Application.Visible put I4:1",
                                "Application.Workbooks get",
                                "Workbooks.Add method",  // no such file: a new workbook
                                "Workbook.Activate method",
                                "Workbook.Activate method",
                                "Workbook.Worksheets get BSTR:Sheet2",
                                "Sheet(Sheet2).Activate method",
                                "Sheet(Sheet2).Range get BSTR:B3",
                                "Range(B3).Select method",
                                "Workbook.Activate method",
                                "Application.ActiveSheet get",
                                "Sheet.Range get BSTR:C4",
                                "Range(C4).Value get",
                                "Range(C4).Value put I4:42",
                                "Workbook.SaveAs method BSTR:" + book,
                                "Workbook.Saved put I4:1",
                                "Workbook.Close method",
                                "Application.Workbooks get",
                                "Workbooks.Count get",
                            }));
  // The collection gave no count, so the program was kept; the run's end lets it go.
  EXPECT_EQ(program.live.size(), 1u);
  // The hook releases the Application object that Close kept because Workbooks.Count gave no
  // answer.
  run::run_hooks(run::Hook::kReleaseWorkbooks, kSlot);
  EXPECT_TRUE(program.live.empty());
  EXPECT_EQ(program.finished, program.initialised);
  // Each step writes one log line with the action, the target in brackets and the text in quotes.
  EXPECT_EQ(log_lines()[0], "    Open Workbook [" + book + "]");
  EXPECT_EQ(log_lines()[1], "    Set Cell [C4] \"42\"");
}

// An existing file is opened with Workbooks.Open rather than Add. Hidden leaves out the Visible
// put. A count of 0 after Close leads to Application.Quit, after which every object is released.
TEST_F(WorkbooksTest, AnExistingFileIsOpenedAndSavedInPlaceAndTheLastCloseQuits) {
  ASSERT_TRUE(platform::fs::write_file(book, "x"));
  program.answers["Workbooks.Count"] = integer(0);
  EXPECT_EQ(run_step("Open Workbook", "", "", "Hidden,Save"), 1);
  EXPECT_EQ(run_step("Close Workbook", "", "", "Save"), 1);
  EXPECT_EQ(program.take(), (std::vector<std::string>{
                                "create", "Application.Workbooks get", "Workbooks.Open method BSTR:" + book,
                                "Workbook.Activate method", "Workbook.Save method", "Workbook.Save method",
                                "Workbook.Saved put I4:1", "Workbook.Close method", "Application.Workbooks get",
                                "Workbooks.Count get", "Application.Quit method"}));
  EXPECT_TRUE(program.live.empty());
  EXPECT_EQ(program.finished, 1);
  // Nothing is left for the run's end to warn about.
  run::run_hooks(run::Hook::kReleaseWorkbooks, kSlot);
  for (const std::string& line : log_lines()) EXPECT_EQ(line.find("WARNING"), std::string::npos) << line;
}

// Digits become integers, "1,234" drops its grouping comma, and "0.0" becomes integer 0. "1.2.3",
// "5-3" and the impossible date "2/30/2009" stay texts. A leading "=" writes Formula with
// variables expanded (%row gives 7). Blank values clear the cell.
TEST_F(WorkbooksTest, SetCellPutsNumbersDatesFormulasAndTexts) {
  open_book();
  vars::write_variable("row", "7");
  struct Case {
    const char* value;
    const char* put;  // the last call
  } cases[] = {
      {"00123", "Range(B3).Value put I4:123"},
      {"-5", "Range(B3).Value put I4:-5"},
      {" - 7", "Range(B3).Value put I4:-7"},
      {"1,234", "Range(B3).Value put I4:1234"},  // not 1
      {"1,234.5", "Range(B3).Value put R8:1234.5"},
      {"-0.25", "Range(B3).Value put R8:-0.25"},
      {"0.0", "Range(B3).Value put I4:0"},
      {"1.2.3", "Range(B3).Value put BSTR:1.2.3"},  // a version, not 1.2
      {"5-3", "Range(B3).Value put BSTR:5-3"},
      {"12/25/2009", "Range(B3).Value put DATE:40172"},
      {"2/30/2009", "Range(B3).Value put BSTR:2/30/2009"},
      {"=A1*2", "Range(B3).Formula put BSTR:=A1*2"},  // not worked out on the way
      {"=A%row*2", "Range(B3).Formula put BSTR:=A7*2"},
      {" ", "Range(B3).ClearContents method"},
      {"", "Range(B3).ClearContents method"},
      {"missing.bmp", "Range(B3).Value put BSTR:missing.bmp"},
      {"two words", "Range(B3).Value put BSTR:two words"},
  };
  // Only the last call is checked; the calls before it activate the book, find the range and read
  // the cell's Value.
  for (const Case& c : cases) {
    EXPECT_EQ(run_step("Set Cell", "B3", c.value), 1) << c.value;
    std::vector<std::string> calls = program.take();
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.back(), c.put) << c.value;
  }
  // A cell that holds "@" is a text cell: digits stay a text there.
  program.answers["Range(B3).Value"] = text("@");
  EXPECT_EQ(run_step("Set Cell", "B3", "00123"), 1);
  EXPECT_EQ(program.take().back(), "Range(B3).Value put BSTR:00123");
}

TEST_F(WorkbooksTest, GetCellTurnsValuesIntoTexts) {
  open_book();
  // A 2 by 2 grid in row order: "a", 1, then 2.5 and an empty cell. Rows are joined by CRLF, and
  // the empty cell adds nothing after its separator.
  FakeProgram::Answer grid{Kind::kArray, 0, 0, {}, 2, 2, {text("a"), integer(1), number(2.5), {}}};
  FakeProgram::Answer date{Kind::kDate, 0, 40172, {}, 0, 0, {}};
  FakeProgram::Answer money{Kind::kCurrency, 12345000, 0, {}, 0, 0, {}};
  FakeProgram::Answer truth{Kind::kBoolean, -1, 0, {}, 0, 0, {}};
  FakeProgram::Answer not_available{Kind::kError, int64_t(0x800A07FA), 0, {}, 0, 0, {}};
  struct Case {
    const char* cell;
    FakeProgram::Answer answer;
    const char* separator;
    std::string result;
  } cases[] = {
      {"A1:B2", grid, ";", "a;1\r\n2.5;"},
      {"A1:B2", grid, "", "a\t1\r\n2.5\t"},
      {"C1", number(1.0 / 3), "", "0.33333333333333"},
      {"C2", date, "", "12/25/2009"},
      {"C3", money, "", "1234.5"},
      {"C4", truth, "", "-1"},
      {"C5", not_available, "", "#N/A"},
  };
  for (const Case& c : cases) {
    // The key uses the range's label, so each case answers only the read of its own cell.
    program.answers[std::string("Range(") + c.cell + ").Value"] = c.answer;
    EXPECT_EQ(run_step("Get Cell", c.cell, "", "", c.separator), 1) << run::step_error();
    EXPECT_EQ(variable("result"), c.result) << c.cell;
  }
  // An empty cell reads nothing: the step fails and keeps the variable as it was.
  EXPECT_EQ(run_step("Get Cell", "D9"), 0);
  EXPECT_EQ(run::step_error(), "Cell D9 is empty");
}

// The first option word picks the property. Font, Interior and Borders properties go through a
// sub-object. Colours are written with their hex pairs reversed: "0000FF" gives 16711680, which is
// 0xFF0000. A width of 70 divided by 7 gives 10, and a height of 20 times 0.75 gives 15.
TEST_F(WorkbooksTest, SetCellFormatPicksThePropertyByTheFirstOptionWord) {
  open_book();
  struct Case {
    const char* options;
    const char* value;
    std::vector<std::string> puts;  // the calls after the range
  } cases[] = {
      {"Data Format", "0.00", {"Range(A1).NumberFormat put BSTR:0.00"}},
      {"Bold", "1", {"Range(A1).Font get", "Font.Bold put I4:1"}},
      {"Underline", "1", {"Range(A1).Font get", "Font.Underline put I4:2"}},
      {"Underline", "0", {"Range(A1).Font get", "Font.Underline put I4:-4142"}},
      {"Font Name", "Tahoma", {"Range(A1).Font get", "Font.Name put BSTR:Tahoma"}},
      {"Font Color", "RED", {"Range(A1).Font get", "Font.Color put I4:255"}},
      {"Background", "0000FF", {"Range(A1).Interior get", "Interior.Color put I4:16711680"}},
      {"Border", "thin", {"Range(A1).Borders get", "Borders.lineStyle put I4:1", "Borders.Weight put I4:2"}},
      {"Border", "none", {"Range(A1).Borders get", "Borders.lineStyle put I4:0", "Borders.Weight put I4:0"}},
      {"Border", "dotted", {"Range(A1).Borders get", "Borders.lineStyle put I4:1", "Borders.Weight put I4:-4138"}},
      {"Horizontal", "center across selection", {"Range(A1).HorizontalAlignment put I4:7"}},
      {"Horizontal", "right", {"Range(A1).HorizontalAlignment put I4:-4152"}},
      {"Horizontal", "middle", {"Range(A1).HorizontalAlignment put I4:-4131"}},
      {"Vertical", "top", {"Range(A1).VerticalAlignment put I4:-4160"}},
      {"Vertical", "", {"Range(A1).VerticalAlignment put I4:-4108"}},
      {"Column Width", "70", {"Range(A1).ColumnWidth put R8:10"}},  // 7-pixel characters here
      {"Row Height", "20", {"Range(A1).RowHeight put I4:15"}},
  };
  // The first three calls of each step activate the book, get the active sheet and get the range,
  // so the comparison starts at index 3.
  for (const Case& c : cases) {
    EXPECT_EQ(run_step("Set Cell Format", "A1", "", c.options, c.value), 1) << c.options;
    std::vector<std::string> calls = program.take();
    ASSERT_GE(calls.size(), c.puts.size() + 3) << c.options;
    EXPECT_EQ(std::vector<std::string>(calls.begin() + 3, calls.end()), c.puts) << c.options << " " << c.value;
  }
  // "Shiny" matches no property, so the step fails before any format call.
  EXPECT_EQ(run_step("Set Cell Format", "A1", "", "Shiny", "1"), 0);
  EXPECT_NE(run::step_error().find("No cell property"), std::string::npos);
}

// "General" is reported as "@" and a boolean -1 as "1". Colour integers read low byte first: 255
// gives "#FF0000" and 0xFFFF00 gives "#00FFFF". A width of 8.43 times 1.1 times 7 is 64.91, which
// is cut to "64", not rounded. A height of 15 divided by 0.75 gives "20".
TEST_F(WorkbooksTest, GetCellFormatNamesWhatTheProgramGives) {
  open_book();
  struct Case {
    const char* options;
    const char* key;
    FakeProgram::Answer answer;
    const char* result;
  } cases[] = {
      {"Data Format", "Range(A1).NumberFormat", text("General"), "@"},
      {"Data Format", "Range(A1).NumberFormat", text("0.00"), "0.00"},
      {"Bold", "Font.Bold", {Kind::kBoolean, -1, 0, {}, 0, 0, {}}, "1"},
      {"Italic", "Font.Italic", {Kind::kBoolean, 0, 0, {}, 0, 0, {}}, "0"},
      {"Underline", "Font.Underline", integer(-4142), "0"},
      {"Underline", "Font.Underline", integer(2), "1"},
      {"Font Name", "Font.Name", text("Arial"), "Arial"},
      {"Font Size", "Font.Size", number(10), "10"},
      {"Font Color", "Font.Color", integer(255), "#FF0000"},
      {"Background", "Interior.Color", integer(0xFFFF00), "#00FFFF"},
      {"Border Weight", "Borders.Weight", integer(-4138), "medium"},
      {"Border Weight", "Borders.Weight", integer(3), "3"},
      {"Border Line Style", "Borders.LineStyle", integer(-4119), "double"},
      {"Horizontal Align", "Range(A1).HorizontalAlignment", integer(1), "left"},
      {"Vertical Align", "Range(A1).VerticalAlignment", integer(-4117), "distributed"},
      {"Column Width", "Range(A1).ColumnWidth", number(8.43), "64"},  // 8.43 x 1.1 x 7
      {"Row Height", "Range(A1).RowHeight", number(15), "20"},
      {"Total Rows", "Rows.Count", integer(12), "12"},
      {"Total Columns", "Columns.Count", integer(3), "3"},
  };
  for (const Case& c : cases) {
    // Clearing the table each round leaves only the asked-for property with an answer.
    program.answers.clear();
    program.answers[c.key] = c.answer;
    EXPECT_EQ(run_step("Get Cell Format", "A1", "", c.options), 1) << c.options << ": " << run::step_error();
    EXPECT_EQ(variable("result"), c.result) << c.options;
  }
  program.take();
  program.answers.clear();
  program.answers["Rows.Count"] = integer(4);
  // With no cell given, the range still defaults to A1, but Total Rows counts the used range's
  // rows rather than the cell's.
  EXPECT_EQ(run_step("Get Cell Format", "", "", "Total Rows"), 1);
  EXPECT_EQ(program.take(), (std::vector<std::string>{"Workbook.Activate method", "Application.ActiveSheet get",
                                                      "Sheet.Range get BSTR:A1", "Sheet.UsedRange get",
                                                      "UsedRange.Select method", "UsedRange.Rows get",
                                                      "Rows.Count get"}));
  // The table now holds only Rows.Count, so Font.Name returns nothing and the step fails.
  EXPECT_EQ(run_step("Get Cell Format", "A1", "", "Font Name"), 0);  // nothing comes back
  EXPECT_EQ(run::step_error(), "No cell format was read for A1");
}

TEST_F(WorkbooksTest, EachFaultHasItsText) {
  // No workbook has been opened yet, so the first action is refused.
  EXPECT_EQ(run_step("Get Cell Format", "A1", "", "Bold"), 0);
  EXPECT_EQ(run::step_error(), "Excel Error: Workbook not opened");
  struct Case {
    const char* failing;
    const char* action;
    const char* cell;
    const char* error;
  } cases[] = {
      {"Application.Workbooks", "Open Workbook", "", "Excel Error: Workbooks collection error"},
      {"Workbooks.Add", "Open Workbook", "", "Excel Error: Workbook error"},
      {"Workbook.Worksheets", "Select Cell", "Sheet9!A1", "Excel Error: Worksheets collection error"},
      {"Application.ActiveSheet", "Select Cell", "A1", "Excel Error: Sheet error"},
      {"Workbook.SaveAs", "Save Workbook", "", "Excel Error: Workbook error"},
  };
  for (const Case& c : cases) {
    // Open cases start with no workbook; the others open one first. The hook after each case
    // leaves the next one with no open workbook.
    if (std::string(c.action) != "Open Workbook") open_book();
    program.failing = {c.failing};
    EXPECT_EQ(run_step(c.action, c.cell), 0) << c.failing;
    EXPECT_EQ(run::step_error(), c.error) << c.failing;
    program.failing.clear();
    run::run_hooks(run::Hook::kReleaseWorkbooks, kSlot);
  }
  // A failed property write does not fail the step.
  open_book();
  // The key covers both the read and the write of the cell's Value, and the step still returns 1.
  program.failing = {"Range(A1).Value"};
  EXPECT_EQ(run_step("Set Cell", "A1", "x"), 1);

  run::run_hooks(run::Hook::kReleaseWorkbooks, kSlot);
  // kNoServer and kUnknownName give different texts; even Close starts the program first and
  // reports the second one.
  program.made = au::Created::kNoServer;
  EXPECT_EQ(run_step("Open Workbook"), 0);
  EXPECT_EQ(run::step_error(), "Excel Error: Server error");
  program.made = au::Created::kUnknownName;
  EXPECT_EQ(run_step("Close Workbook"), 0);
  EXPECT_EQ(run::step_error(), "Excel Error: Automation initialization error");

  // With an empty path, each of these actions is refused with the same text.
  book.clear();
  for (const char* action : {"Create Workbook", "Open Workbook", "Get Cell", "Set Cell Format"}) {
    EXPECT_EQ(run_step(action), 0) << action;
    EXPECT_EQ(run::step_error(), "No workbook name provided") << action;
  }
}

// Opens return their workbook number while there are fewer than eight; the ninth returns 0. The
// "x" suffix makes every name distinct.
TEST_F(WorkbooksTest, NineWorkbooksDoNotFitEightSlots) {
  std::string base = book;
  for (int i = 1; i <= 9; ++i) {
    book = base + std::to_string(i) + "x";
    EXPECT_EQ(run_step("Open Workbook", "", "", "Hidden"), i <= 8 ? i : 0) << i;
  }
  EXPECT_EQ(run::step_error(), "Excel Error: 8 workbooks are open already");
  book = base;
}

// Workbook #1 is hidden and changed. "book.bak" is a separate workbook and becomes #2. The hook
// warns in a fixed order, closes only the hidden one through the program and releases every
// object.
TEST_F(WorkbooksTest, TheRunsEndWarnsAndClosesHiddenWorkbooks) {
  ASSERT_EQ(run_step("Open Workbook", "", "", "Hidden"), 1);
  ASSERT_EQ(run_step("Set Cell", "A1", "1"), 1);
  std::string base = book;
  book = base + ".bak";  // a name that begins with the first one's is another workbook
  ASSERT_EQ(run_step("Open Workbook"), 2);
  book = base;
  program.take();
  run::run_hooks(run::Hook::kReleaseWorkbooks, kSlot);
  // Only the hidden workbook gets Saved and Close; the visible #2 gets no calls here, yet live is
  // empty afterwards.
  EXPECT_EQ(program.take(), (std::vector<std::string>{"Workbook.Saved put I4:1", "Workbook.Close method"}));
  std::vector<std::string> lines = log_lines();
  ASSERT_GE(lines.size(), 4u);
  EXPECT_EQ(lines[lines.size() - 4], "WARNING!  Excel Workbook #1 was modified, but not saved (use \"Save Workbook\" action)");
  EXPECT_EQ(lines[lines.size() - 3], "WARNING!  Excel Workbook #1 was not closed (use \"Close Workbook\" action)");
  EXPECT_EQ(lines[lines.size() - 2], "WARNING!  Excel Workbook #1 was opened hidden, and is being closed automatically");
  EXPECT_EQ(lines[lines.size() - 1], "WARNING!  Excel Workbook #2 was not closed (use \"Close Workbook\" action)");
  EXPECT_TRUE(program.live.empty());
  EXPECT_EQ(program.finished, program.initialised);
  // The slots are free again: the name is not open any more.
  EXPECT_EQ(run_step("Select Cell", "A1"), 0);
  EXPECT_EQ(run::step_error(), "Excel Error: Workbook not opened");
}

// "|" splits columns and "\r\n" splits rows. read_cell takes sheet 1, then column and row: column
// 2 of row 1 is "%n", and column 2 of row 2 is the number parsed from "1,234.50".
TEST_F(WorkbooksTest, CreateWorkbookWritesTheTableItselfAndAnEmptyOneThroughTheProgram) {
  program.available = false;  // the table needs no program
  ASSERT_EQ(run_step("Create Workbook", "|", "name|%n\r\nnumber|1,234.50", "", "\r\n"), 1) << run::step_error();
  sheet::CellValue cell;
  std::string error;
  ASSERT_TRUE(sheet::read_cell(book, 1, 2, 1, &cell, &error)) << error;
  EXPECT_EQ(cell.text, "%n");  // no such variable: left as written
  ASSERT_TRUE(sheet::read_cell(book, 1, 2, 2, &cell, &error)) << error;
  EXPECT_FALSE(cell.is_text);
  EXPECT_EQ(cell.number, 1234.5);
  // A bad table fails clearly and leaves the file as it was.
  EXPECT_EQ(run_step("Create Workbook", "", "a\tbgcolor=orange"), 0);
  EXPECT_EQ(run::step_error(), "Cell B1: unknown colour \"orange\" in \"bgcolor=\"");
  ASSERT_TRUE(sheet::read_cell(book, 1, 2, 2, &cell, &error));

  program.available = true;
  platform::fs::remove_file(book);
  // With no table text and a program available, the empty workbook is made with Add, SaveAs and
  // Close.
  EXPECT_EQ(run_step("Create Workbook"), 1) << run::step_error();
  EXPECT_EQ(program.take(), (std::vector<std::string>{"create", "Application.Workbooks get", "Workbooks.Add method",
                                                      "Workbook.Activate method", "Workbook.SaveAs method BSTR:" + book,
                                                      "Workbook.Saved put I4:1", "Workbook.Close method",
                                                      "Application.Workbooks get", "Workbooks.Count get"}));
}

// With no program, Get Cell logs the automation failure, then reads the file directly. The
// lower-case "b2" is accepted.
TEST_F(WorkbooksTest, GetCellReadsTheFileWhenNoProgramAnswers) {
  program.available = false;
  ASSERT_EQ(run_step("Create Workbook", "", "a\tb\r\n1\t2.5"), 1) << run::step_error();
  const size_t before = log_lines().size();
  EXPECT_EQ(run_step("Get Cell", "b2"), 1) << run::step_error();
  EXPECT_EQ(variable("result"), "2.5");
  std::vector<std::string> lines = log_lines();
  ASSERT_GE(lines.size(), before + 2);
  EXPECT_EQ(lines[before], "    Failure using Excel Automation: \"Excel Error: Automation initialization error\"");
  EXPECT_EQ(lines[before + 1], "    Attempting to read raw native XLS data for Sheet1!b2...");
  EXPECT_EQ(run_step("Get Cell", "A1"), 1);
  EXPECT_EQ(variable("result"), "a");
  // What the reader cannot serve fails with the automation's reason or the reader's.
  struct Case {
    const char* cell;
    const char* error;
  } cases[] = {
      {"A1:B2", "Excel Error: Automation initialization error"},
      {"Sheet1!A1", "Excel Error: Automation initialization error"},
      {"C9", "Cell C9 of worksheet 1 is empty"},
      {"ABC1", "\"ABC1\" is not a cell of the form B12"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(run_step("Get Cell", c.cell), 0) << c.cell;
    EXPECT_EQ(run::step_error(), c.error) << c.cell;
  }
  // A file that is no workbook.
  ASSERT_TRUE(platform::fs::write_file(book, std::string(600, 'z')));
  EXPECT_EQ(run_step("Get Cell", "A1"), 0);
  EXPECT_EQ(run::step_error(), "The file is not a workbook file");
}

}  // namespace
