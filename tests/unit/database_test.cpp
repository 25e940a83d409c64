// The database rules that need no driver, the result text, and the dataset loop over the
// current dataset. Queries against real drivers are in tests/e2e/test_database.py.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "actions/database/dataset.h"
#include "actions/database/rules.h"
#include "engine/step_loop.h"
#include "run/blocks.h"
#include "script/catalogue.h"
#include "support/database_checks.h"
#include "vars/store.h"
#include "vars_fixture.h"

namespace {

using namespace actions::database;

// Each byte moves up by three and wraps within the byte, so 0xFE becomes 0x01. Every case is
// checked both ways, so decoding must undo encoding exactly, the empty string included.
TEST(DatabaseRules, PasswordCodeShiftsEveryCharacterButLineFeed) {
  struct Case {
    std::string typed, stored;
  };
  const Case cases[] = {
      {"secret", "vhfuhw"},
      {"", ""},
      {"a\nb", "d\ne"},                   // LF stays as it is
      {"\xFE\xFF", std::string("\x01\x02")},  // codes wrap within a byte
      {"~}", "\x81\x80"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(encode_password(c.typed), c.stored) << c.typed;
    EXPECT_EQ(decode_password(c.stored), c.typed) << c.typed;
  }
}

// Matching ignores case; .so names, a short fragment and the empty name give kind 0.
TEST(DatabaseRules, DriverKindComesFromTheDriversFileName) {
  EXPECT_EQ(driver_kind("SQLSRV32.DLL"), 1);
  EXPECT_EQ(driver_kind("sqlite3odbc.dll"), 1);
  EXPECT_EQ(driver_kind("ODBCJT32.DLL"), 2);
  EXPECT_EQ(driver_kind("odbcjt32.dll"), 2);
  EXPECT_EQ(driver_kind("psqlodbcw.so"), 0);
  EXPECT_EQ(driver_kind("libsqlite3odbc.so"), 0);
  EXPECT_EQ(driver_kind("QL"), 0);
  EXPECT_EQ(driver_kind(""), 0);
}

// Everything up to the last ']' goes, along with the spaces after it.
TEST(DatabaseRules, DriverMessagesLoseTheirBracketedPrefixes) {
  EXPECT_EQ(driver_message("[Microsoft][ODBC SQL Server Driver]Invalid object name."), "Invalid object name.");
  EXPECT_EQ(driver_message("[unixODBC][Driver Manager]  Data source name not found"), "Data source name not found");
  EXPECT_EQ(driver_message("no brackets here"), "no brackets here");
  EXPECT_EQ(driver_message("[a]b]  c"), "c");  // up to the last "]"
  // Only the first 255 characters are the message; a bracket after them does not count.
  std::string long_message = "[x]" + std::string(300, 'm') + "]tail";
  // The 255-character window holds "[x]" and 252 'm's. The later ']' lies outside it, so only the
  // first bracket is stripped and 252 'm's remain.
  EXPECT_EQ(driver_message(long_message), std::string(252, 'm'));
}

// Texts of up to 2042 characters stay whole. Longer ones keep at most 2044 characters and gain
// "...", so 2043 characters give 2046 and any longer text gives 2047.
TEST(DatabaseRules, FixedTextsAndTheStepErrorCut) {
  EXPECT_EQ(fixed_text(Failure::kConnection, -1), "The program is unable to connect to the database. ");
  EXPECT_EQ(fixed_text(Failure::kFile, -1), "An error ocurred with the file. ");
  EXPECT_EQ(fixed_text(Failure::kOther, -2), "An unknown error occurred. (-2)");
  EXPECT_EQ(step_error_text(std::string(2042, 'e')), std::string(2042, 'e'));
  EXPECT_EQ(step_error_text(std::string(2043, 'e')), std::string(2043, 'e') + "...");
  EXPECT_EQ(step_error_text(std::string(2050, 'e')), std::string(2044, 'e') + "...");
  EXPECT_EQ(step_error_text(std::string(100000, 'e')).size(), 2047u);
}

// Some types get a fixed width whatever their length; type -4 even gets 1. The rest take the
// reported length capped at 2047, as types -1 and -10 show, and a zero, negative or 2147483647
// length also gives 2047.
TEST(DatabaseRules, ColumnWidthsByType) {
  struct Case {
    int type;
    long long length;
    int width;
  };
  const Case cases[] = {
      {2, 38, 20},    {3, 10, 20},     {6, 15, 20},      {7, 7, 20},     {8, 54, 20},  {-11, 36, 20},
      {4, 10, 12},    {9, 10, 27},     {11, 19, 27},     {93, 26, 27},   {-4, 1 << 30, 1},
      {-1, 8190, 2047}, {-10, 65536, 2047},
      {12, 20, 20},   {1, 1, 1},       {-5, 20, 20},
      {12, 0, 2047},  {12, -4, 2047},  {12, 2147483647, 2047},  // a length the driver does not know
  };
  for (const Case& c : cases) EXPECT_EQ(column_width(c.type, c.length), c.width) << c.type << " " << c.length;
}

// Text loses its trailing spaces and is cut to the width. Plain decimals of types 3, 7 and 8 drop
// trailing zeros down to one digit after the point, so "2.000" gives "2.0". Type 2 and exponent
// forms keep their zeros, and numbers are never cut.
TEST(DatabaseRules, ValuesAreTidiedAndCutToTheirWidth) {
  struct Case {
    std::string value;
    int type, width;
    std::string tidy;
  };
  const Case cases[] = {
      {"abc   ", 12, 20, "abc"},
      {"abcdef", 12, 4, "abcd"},
      {"  lead", 1, 10, "  lead"},
      {"1.500", 3, 20, "1.5"},
      {"2.000", 8, 20, "2.0"},
      {"2.", 8, 20, "2."},
      {"10", 8, 20, "10"},
      {"100.0100", 7, 20, "100.01"},
      {"1.50", 2, 20, "1.50"},                  // numeric keeps its zeros
      {"1.50", 12, 20, "1.50"},                 // so does text
      {"1.0e+10", 8, 20, "1.0e+10"},            // not plain decimals: the zeros stay
      {"-1.2345678901234567e-300", 8, 20, "-1.2345678901234567e-300"},  // numbers are never cut
      {"{0F1A2B3C-0000-4000-8000-0123456789AB}", -11, 20, "{0F1A2B3C-0000-4000-8000-0123456789AB}"},
      {"abc", -4, 1, "a"},
      {"", 12, 0, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(tidy_value(c.value, c.type, c.width), c.tidy) << c.value;
  // float_text keeps 15 significant digits, hence fifteen 3s for one third.
  EXPECT_EQ(float_text(0.1), "0.1");
  EXPECT_EQ(float_text(1.0 / 3), "0.333333333333333");
  EXPECT_EQ(float_text(-2.5e-300), "-2.5e-300");
}

// An empty or zero limit means 1000 and -1 means 1000000. Text after the leading number is
// ignored.
TEST(DatabaseRules, RowLimitAndTypeNames) {
  EXPECT_EQ(max_rows(""), 1000);
  EXPECT_EQ(max_rows("0"), 1000);
  EXPECT_EQ(max_rows("-1"), 1000000);
  EXPECT_EQ(max_rows("10000"), 10000);
  EXPECT_EQ(max_rows("25 rows"), 25);
  // With the type flag, types 12, 1 and -3 add the width in parentheses and others get a bare
  // word. An unlisted type such as -5 gets "unknown".
  EXPECT_EQ(column_entry("id", 4, 12, false), "id");
  EXPECT_EQ(column_entry("id", 4, 12, true), "id integer");
  EXPECT_EQ(column_entry("name", 12, 40, true), "name varchar(40)");
  EXPECT_EQ(column_entry("code", 1, 3, true), "code char(3)");
  EXPECT_EQ(column_entry("blob", -3, 16, true), "blob varbinary(16)");
  EXPECT_EQ(column_entry("born", 9, 27, true), "born char");
  EXPECT_EQ(column_entry("at", 11, 27, true), "at datetime");
  EXPECT_EQ(column_entry("big", -5, 20, true), "big unknown");
  EXPECT_EQ(column_entry("note", -1, 2047, true), "note text");
}

Dataset two_rows() {
  Dataset d;
  d.columns = {{"a", 4, 12}, {"b", 12, 5}};
  d.rows = {{"1", "x"}, {"2", ""}};
  return d;
}

// Every row ends with the row end, the heading included, so an empty dataset gives only the row
// end. row_size adds one to each width: 12 + 1 and 5 + 1.
TEST(DatabaseRules, ResultTextJoinsColumnsAndEndsRows) {
  Dataset d = two_rows();
  EXPECT_EQ(result_text(d, true, ", ", "\r\n"), "a, b\r\n1, x\r\n2, \r\n");
  EXPECT_EQ(result_text(d, false, "|", ";"), "1|x;2|;");
  const std::string wide(1000, '#');
  EXPECT_EQ(result_text(d, false, wide, "\n"), "1" + wide + "x\n2" + wide + "\n");
  EXPECT_EQ(result_text(Dataset{}, true, ", ", "\r\n"), "\r\n");
  EXPECT_EQ(d.row_size(), 13 + 6);
}

// The fuzz target's seeds and findings keep every promise the fuzzer checks.
TEST(DatabaseRules, FuzzSeedsAndFindingsKeepThePromises) {
  const std::filesystem::path dir = std::filesystem::path(ZELKO_SOURCE_DIR) / "tests/fixtures/fuzz/database";
  size_t seen = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    std::ifstream in(entry.path(), std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const char* fault = checks::database_driver_data_fault(bytes);
    EXPECT_EQ(fault, nullptr) << entry.path() << ": " << fault;
    ++seen;
  }
  // Requiring at least ten files means an empty or misplaced directory cannot pass.
  EXPECT_GE(seen, 10u);
}

// ---------------------------------------------------------------- the dataset loop

class DatasetLoopTest : public VarsFixture {
 protected:
  // Family 16 is routed to probe, so the Comment step in loop_script records each item. The record
  // and the current dataset start empty.
  void SetUp() override {
    VarsFixture::SetUp();
    run::reset_flow_state(kSlot);
    drop_current_dataset();
    seen().clear();
    engine::replace_family_handler(16, probe);
  }
  void TearDown() override {
    drop_current_dataset();
    run::reset_flow_state(kSlot);
    VarsFixture::TearDown();
  }
  // A function-local static lets the static probe and the test body share one record.
  static std::vector<std::string>& seen() {
    static std::vector<std::string> s;
    return s;
  }
  // A "Comment" step records the loop's item.
  static int probe(const engine::StepCall&) {
    // Register 1 is the "{1}" target set in loop_script; a missing register is recorded as empty.
    const std::string* item = vars::text_register(1);
    seen().push_back(item ? *item : "");
    return run::kSuccess;
  }
  // Builds three steps: the loop start writing each row to {1}, a Comment body, and the loop end.
  void loop_script() {
    catalogue::Entry start, next;
    catalogue::lookup_action("Start Dataset Loop", &start);
    catalogue::lookup_action("NEXT LOOP", &next);
    script::Step& s = add("Start Dataset Loop", start.family);
    doc().set(s.output, "Variable");
    doc().set(s.output_target, "{1}");
    add("Comment", 16);
    add("NEXT LOOP", next.family);
  }
};

// Values are joined with ", ", so the row with an empty value gives "2, ".
TEST_F(DatasetLoopTest, WalksTheRowsOfTheCurrentDataset) {
  set_current_dataset(two_rows());
  loop_script();
  EXPECT_TRUE(engine::run_steps(kSlot, 0).completed);
  EXPECT_EQ(seen(), (std::vector<std::string>{"1, x", "2, "}));
}

// The row has twenty columns, but only the first sixteen values reach the variable.
TEST_F(DatasetLoopTest, TakesAtMostSixteenColumns) {
  Dataset d;
  std::vector<std::string> row;
  for (int c = 1; c <= 20; ++c) {
    d.columns.push_back({"c" + std::to_string(c), 4, 12});
    row.push_back(std::to_string(c));
  }
  d.rows.push_back(row);
  set_current_dataset(d);
  loop_script();
  engine::run_steps(kSlot, 0);
  EXPECT_EQ(seen(), std::vector<std::string>{"1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16"});
}

// TearDown and SetUp are called by hand so each pass starts fresh, first with no dataset and then
// with an empty one. Neither may make a pass or set a step error.
TEST_F(DatasetLoopTest, NoDatasetOrAnEmptyOneMakesNoPass) {
  for (bool empty_result : {false, true}) {
    TearDown();
    SetUp();
    if (empty_result) set_current_dataset(Dataset{});
    loop_script();
    EXPECT_TRUE(engine::run_steps(kSlot, 0).completed);
    EXPECT_TRUE(seen().empty());
    EXPECT_TRUE(run::step_error().empty()) << run::step_error();
  }
}

}  // namespace
