/*
 * Tests the call library from text to result: a call's text is split into a function name and up
 * to twelve argument strings, each argument is classified as a number, a text or an output
 * variable, named constants and hex literals become decimals, and the function is then invoked in
 * the test library ZELKO_CALLTARGET. The Calls fixture installs evaluate, store_variable and log
 * services that write into function-static stores, so a test can read back what a call stored.
 * recorded() asks the test library what it saw for one argument on its last call, which only works
 * while SetUp's handle keeps the library loaded.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "lib/calls/calls.h"
#include "lib/calls/calltext.h"
#include "lib/calls/constants.h"
#include "platform/module.h"
#include "vars/formula.h"

namespace {

using calls::Argument;
using calls::CallText;
using calls::ParseStatus;
using Kind = calls::Argument::Kind;

// Adapts vars::EvaluateFormula to the callback shape that classify_argument and CallServices take;
// this is how "2*250" becomes 500 and "2147483647+1" wraps to INT32_MIN.
void evaluate(std::string_view formula, std::string* result) { vars::EvaluateFormula(formula, result); }

// ---------------------------------------------------------------- call text

struct ParseCase {
  // Label printed with every failed expectation.
  const char* what;
  std::string text;
  ParseStatus status;
  std::string function;
  // The count the parser reports, which can exceed the number of arguments it keeps.
  int count;
  // Compared index by index only up to this list's length.
  std::vector<std::string> arguments;
};

TEST(CallText, SplitsNameAndArguments) {
  const std::string twelve = "f(1,2,3,4,5,6,7,8,9,10,11,12)";
  const std::string thirteen = "f(1,2,3,4,5,6,7,8,9,10,11,12,13)";
  // 130 letters before the parenthesis; the expected name keeps 127 of them.
  const std::string long_head = std::string(130, 'a') + "(1)";
  const ParseCase cases[] = {
      {"catalogue default", "MessageBox( 0, \"message\", \"title\", MB_OK | MB_ICONINFORMATION )",
       ParseStatus::kOk, "MessageBox", 4,
       {"0", "\"message\"", "\"title\"", "MB_OK | MB_ICONINFORMATION"}},
      {"words in front, VOID, semicolon", "int WINAPI GetTickCount( VOID );", ParseStatus::kOk,
       "GetTickCount", 0, {}},
      {"void in lower case", "GetTickCount(void)", ParseStatus::kOk, "GetTickCount", 0, {}},
      {"empty parentheses", "GetTickCount( )", ParseStatus::kOk, "GetTickCount", 0, {}},
      {"no parenthesis", "  GetTickCount  ", ParseStatus::kOk, "GetTickCount", 0, {}},
      {"VOID among others is a text", "f(VOID, 1)", ParseStatus::kOk, "f", 2, {"VOID", "1"}},
      {"commas inside quotes", "f(\"a,b\", 'c,d', \"it's\")", ParseStatus::kOk, "f", 3,
       {"\"a,b\"", "'c,d'", "\"it's\""}},
      {"nested parentheses", "Sleep( (2+3)*100 )", ParseStatus::kOk, "Sleep", 1, {"(2+3)*100"}},
      {"only one closing parenthesis goes", "f((1))", ParseStatus::kOk, "f", 1, {"(1)"}},
      {"commas inside parentheses split", "f(g(1, 2))", ParseStatus::kOk, "f", 2, {"g(1", "2)"}},
      {"unbalanced quote runs to the end", "f(\"abc, def)", ParseStatus::kOk, "f", 1, {"\"abc, def"}},
      {"empty arguments", "f(1,,3,)", ParseStatus::kOk, "f", 4, {"1", "", "3", ""}},
      {"no name", "(1, 2)", ParseStatus::kOk, "", 2, {"1", "2"}},
      {"name with a dash", "my-func(1)", ParseStatus::kOk, "my-func", 1, {"1"}},
      {"name cut at 127 characters", long_head, ParseStatus::kOk, std::string(127, 'a'), 1, {"1"}},
      {"twelve arguments", twelve, ParseStatus::kOk, "f", 12,
       {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11", "12"}},
      {"thirteen arguments", thirteen, ParseStatus::kTooManyArguments, "f", 13,
       {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11", "12"}},
      {"empty", "", ParseStatus::kEmpty, "", 0, {}},
      {"blank", " \t\r\n", ParseStatus::kEmpty, "", 0, {}},
  };
  // For the thirteen-argument case the count is 13 and the status kTooManyArguments, but only
  // twelve arguments are compared.
  for (const ParseCase& c : cases) {
    CallText call;
    EXPECT_EQ(calls::parse_call_text(c.text, &call), c.status) << c.what;
    EXPECT_EQ(call.function, c.function) << c.what;
    EXPECT_EQ(call.count, c.count) << c.what;
    for (size_t i = 0; i < c.arguments.size(); ++i)
      EXPECT_EQ(call.arguments[i], c.arguments[i]) << c.what << ", argument " << i + 1;
  }
}

TEST(CallText, TwoMegabyteArgumentsAreCutToTheirBuffer) {
  // 2 << 20 is 2,097,152 bytes, more than kArgumentBuffer, as the cut flags below require.
  const std::string big(2 << 20, 'q');
  // Three arguments: a quoted text, a run of digits and a name starting "A_"; each must come back
  // cut.
  const std::string text = "f(\"" + big + "\", " + std::string(2 << 20, '7') + ", A_" + big + ")";
  CallText call;
  ASSERT_EQ(calls::parse_call_text(text, &call), ParseStatus::kOk);
  ASSERT_EQ(call.count, 3);
  const Argument quoted = calls::classify_argument(call.arguments[0], evaluate);
  EXPECT_EQ(quoted.kind, Kind::kText);
  EXPECT_EQ(quoted.text.size(), calls::kArgumentBuffer - 1);
  EXPECT_TRUE(quoted.cut);
  const Argument digits = calls::classify_argument(call.arguments[1], evaluate);
  EXPECT_EQ(digits.kind, Kind::kNumber);
  EXPECT_TRUE(digits.cut);
  const Argument named = calls::classify_argument(call.arguments[2], evaluate);
  EXPECT_EQ(named.kind, Kind::kNumber);
  // The oversized "A_" name classifies as a number whose value is 0.
  EXPECT_EQ(named.number, 0);
  EXPECT_TRUE(named.cut);
}

struct ArgumentCase {
  std::string text;
  Kind kind;
  int32_t number;   // for numbers
  std::string out;  // the text for texts, the output name for output variables
};

TEST(CallText, ArgumentKinds) {
  // Numbers wrap modulo 2^32: "4294967295" reads as -1 and "2147483648" as INT32_MIN, while "1.9"
  // drops its fraction to 1; empty text, NULL, null and unknown names read as 0.
  const ArgumentCase cases[] = {
      // Numbers, wrapped to 32 bits.
      {"0", Kind::kNumber, 0, ""},
      {"  42  ", Kind::kNumber, 42, ""},
      {"1.9", Kind::kNumber, 1, ""},
      {"4294967295", Kind::kNumber, -1, ""},
      {"2147483648", Kind::kNumber, INT32_MIN, ""},
      {"NULL", Kind::kNumber, 0, ""},
      {"null", Kind::kNumber, 0, ""},
      {"", Kind::kNumber, 0, ""},
      // Arithmetic is evaluated.
      {"2*250", Kind::kNumber, 500, ""},
      {"(3+4)*100", Kind::kNumber, 700, ""},
      {"-16", Kind::kNumber, -16, ""},
      {"10-10", Kind::kNumber, 0, ""},
      {"2147483647+1", Kind::kNumber, INT32_MIN, ""},
      // Named constants and hexadecimal literals.
      {"MB_OK | MB_ICONINFORMATION", Kind::kNumber, 64, ""},
      {"WS_POPUP", Kind::kNumber, INT32_MIN, ""},
      {"GWL_STYLE", Kind::kNumber, -16, ""},
      {"HWND_TOPMOST", Kind::kNumber, -1, ""},
      {"IDYES", Kind::kNumber, 6, ""},
      {"vbYesNo | MB_ICONQUESTION", Kind::kNumber, 36, ""},
      {"0x1F", Kind::kNumber, 31, ""},
      {"0x80000000", Kind::kNumber, INT32_MIN, ""},
      {"0x10 | MB_ICONQUESTION", Kind::kNumber, 48, ""},
      {"UNKNOWN_NAME", Kind::kNumber, 0, ""},
      // Texts.
      {"\"message\"", Kind::kText, 0, "message"},
      {"'title'  ", Kind::kText, 0, "title"},
      {"\" padded \"", Kind::kText, 0, " padded "},
      {"\"it's\"", Kind::kText, 0, "it's"},
      {"\"unclosed", Kind::kText, 0, "unclosed"},
      {"\"123\"", Kind::kText, 0, "123"},
      {"\"\"", Kind::kText, 0, ""},
      {"hello world", Kind::kText, 0, "hello world"},
      {"%", Kind::kText, 0, "%"},
  };
  // None of these cases may be an output variable, so output stays empty throughout.
  for (const ArgumentCase& c : cases) {
    const Argument a = calls::classify_argument(c.text, evaluate);
    EXPECT_EQ(a.kind, c.kind) << c.text;
    EXPECT_TRUE(a.output.empty()) << c.text;
    if (c.kind == Kind::kNumber) {
      EXPECT_EQ(a.number, c.number) << c.text;
    } else {
      EXPECT_EQ(a.text, c.out) << c.text;
    }
  }
}

TEST(CallText, OutputVariablesAreEmptyTextBuffersWhateverTheirName) {
  // A leading "%" marks an output variable: its name ends at the first blank and is cut to 31
  // characters (40 'v' give 31), and its text buffer starts empty.
  const ArgumentCase cases[] = {
      {"%pos", Kind::kText, 0, "pos"},
      {"%my_title", Kind::kText, 0, "my_title"},  // "_" would otherwise make it a number
      {"%index", Kind::kText, 0, "index"},        // and so would "x"
      {"%a.b[2] rest", Kind::kText, 0, "a.b[2]"},
      {"%" + std::string(40, 'v'), Kind::kText, 0, std::string(31, 'v')},
  };
  for (const ArgumentCase& c : cases) {
    const Argument a = calls::classify_argument(c.text, evaluate);
    EXPECT_EQ(a.kind, Kind::kText) << c.text;
    EXPECT_EQ(a.output, c.out) << c.text;
    EXPECT_EQ(a.text, "") << c.text;
  }
}

// ---------------------------------------------------------------- named constants

TEST(CallConstants, TableHoldsTheNamesOnceWithTheirValues) {
  // 208 entries; emplace reports false on a name seen before, which fails the expectation.
  const auto table = calls::named_constants();
  ASSERT_EQ(table.size(), 208u);
  std::map<std::string, uint32_t> by_name;
  for (const calls::NamedConstant& c : table) EXPECT_TRUE(by_name.emplace(c.name, c.value).second) << c.name;
  // Values are unsigned, so GWL_STYLE is 0u - 16, that is 4294967280, the same decimal the
  // substitution cases expect.
  const std::pair<const char*, uint32_t> telling[] = {
      {"MB_OK", 0},          {"MB_ICONINFORMATION", 64}, {"WS_POPUP", 2147483648u},
      {"GWL_STYLE", 0u - 16}, {"HWND_TOPMOST", 0xFFFFFFFFu}, {"WM_COMMAND", 273},
      {"SC_CLOSE", 61536},   {"IDYES", 6},               {"vbYesNo", 4},
      {"ID_NO", 7},          {"WS_EX_PALETTEWINDOW", 0x188}, {"WS_OVERLAPPEDWINDOW", 0xCF0000},
  };
  for (const auto& [name, value] : telling) EXPECT_EQ(by_name[name], value) << name;
}

// A name replaced before a longer name that contains it would break the longer one.
TEST(CallConstants, NoNameContainsAnEarlierOne) {
  const auto table = calls::named_constants();
  for (size_t i = 0; i < table.size(); ++i)
    for (size_t j = i + 1; j < table.size(); ++j)
      EXPECT_EQ(std::strstr(table[j].name, table[i].name), nullptr)
          << table[j].name << " comes after " << table[i].name;
}

TEST(CallConstants, Substitution) {
  // After substitution, pairs joined by "|" are ORed into one decimal: "file_1 | 2" gives 1|2 = 3,
  // "34|5" gives 100010|000101 = 39, and 99999999999 wraps to 99999999999 - 23 × 2^32 =
  // 1215752191; pipes with no number on a side are left as written.
  const std::pair<std::string, std::string> cases[] = {
      {"MB_OK | MB_ICONINFORMATION", "64"},
      {"MessageBox(0, \"m\", \"t\", MB_YESNO|MB_ICONQUESTION)", "MessageBox(0, \"m\", \"t\", 36)"},
      {"WS_OVERLAPPEDWINDOW", "13565952"},
      {"WS_POPUPWINDOW | WS_CAPTION", "2160590848"},  // above 2^31 on both sides
      {"GENERIC_READ|GENERIC_WRITE", "3221225472"},
      {"GWL_STYLE", "4294967280"},
      {"x WS_CHILD|WS_VISIBLE y", "x 1342177280 y"},
      {"SW_SHOWMAXIMIZED SW_MAXIMIZE SW_SHOW", "3 3 5"},
      {"IDYES or ID_YES", "6 or 6"},
      {"MB_OK MB_OK", "0 MB_OK"},           // the first occurrence only
      {"mb_ok MB_OK", "mb_ok 0"},           // the occurrence written as the name
      {"vbYesNo", "vbYesNo"},               // neither "_" nor "ID": left alone
      {"vbYesNo ID", "4 ID"},
      {"file_1 | 2", "file_3"},
      {"a_ 1|2 3|4", "a_ 3 7"},
      {"a_ 12 34|5", "a_ 12 39"},
      {"a_ 1||0, 1 | | 2, |3, 4|", "a_ 1||0, 1 | | 2, |3, 4|"},
      {"a_ 99999999999|0", "a_ 1215752191"},  // numbers wrap to 32 bits
      {"no names here", "no names here"},
  };
  for (const auto& [in, out] : cases) {
    std::string text = in;
    calls::substitute_named_constants(text);
    EXPECT_EQ(text, out) << in;
  }
}

TEST(CallConstants, HexLiterals) {
  // 0x100000000 wraps to 0; "a0x10" stays because a letter comes first; "0x" and "0xg" have no hex
  // digit and stay; a leading minus is kept.
  const std::pair<std::string, std::string> cases[] = {
      {"0x10", "16"}, {"0XfF", "255"}, {"-0x10", "-16"}, {"0xFFFFFFFF", "4294967295"},
      {"0x100000000", "0"}, {"a0x10", "a0x10"}, {"0x", "0x"}, {"0xg", "0xg"}, {"0x1|0x2", "1|2"},
  };
  for (const auto& [in, out] : cases) {
    std::string text = in;
    calls::hex_literals_to_decimal(text);
    EXPECT_EQ(text, out) << in;
  }
}

// ---------------------------------------------------------------- calls

class Calls : public ::testing::Test {
 protected:
  // The service lambdas capture nothing, so they reach the stores through these function-local
  // statics.
  static std::map<std::string, std::string>& stored() {
    static std::map<std::string, std::string> values;
    return values;
  }
  static std::vector<std::string>& logged() {
    static std::vector<std::string> lines;
    return lines;
  }
  void SetUp() override {
    // Held for the whole test, so the library's record survives between calls (each call
    // loads and frees it).
    held_ = platform::module::load_library(ZELKO_CALLTARGET);
    ASSERT_NE(held_, 0u);
    // The statics outlive each fixture, so every test starts from empty stores.
    stored().clear();
    logged().clear();
    calls::CallServices services;
    services.evaluate = evaluate;
    services.store_variable = [](std::string_view name, std::string_view value) {
      stored()[std::string(name)] = std::string(value);
    };
    services.log = [](std::string_view line) { logged().emplace_back(line); };
    calls::set_call_services(services);
  }
  void TearDown() override {
    // Empty services, so later tests do not see this fixture's callbacks.
    calls::set_call_services({});
    platform::module::free_library(held_);
  }
  platform::module::Library held_ = 0;

  // Defaults to the stdcall convention; the fourth argument true asks for arguments to be stored
  // back, the case ArgumentsAreStoredOnlyForActions shows by contrast.
  static int32_t call(std::string_view text, std::string* error = nullptr, bool cdecl_call = false) {
    return calls::invoke_library_function(ZELKO_CALLTARGET, text, cdecl_call, true, error);
  }
  // The value the test library recorded for argument i (0-based) of its last call.
  static intptr_t recorded(int i) {
    std::string error;
    // Uses cdecl and false for storing, so asking for a recorded value leaves stored() as the
    // tested call left it.
    return intptr_t(calls::invoke_library_function(ZELKO_CALLTARGET, "recorded(" + std::to_string(i) + ")",
                                                   true, false, &error));
  }
};

TEST_F(Calls, EveryOneOfTwelveArgumentsArrives) {
  for (const char* function : {"take12_std", "take12_c"}) {
    std::string error;
    // MB_ICONQUESTION reads as 32, 0x60 as 96, NULL as 0 and 4294967295 as -1, so first plus last
    // is 1 + -1 = 0.
    const int32_t result = call(std::string(function) + "(1, -2, 3, 2*2, MB_ICONQUESTION, 0x60, 7, 8, 9, 10, "
                                "NULL, 4294967295)", &error);
    EXPECT_EQ(error, "");
    EXPECT_EQ(result, 0) << function;  // first plus last
    const intptr_t expected[] = {1, -2, 3, 4, 32, 96, 7, 8, 9, 10, 0, -1};
    for (int i = 0; i < 12; ++i) EXPECT_EQ(recorded(i), expected[i]) << function << " argument " << i + 1;
  }
}

TEST_F(Calls, TextsArriveAndOutputVariablesComeBack) {
  std::string error;
  // copy_text returns 12, the length of "hello, world", which reaches "copy" through %copy and
  // also fills parameter1 and parameter2.
  EXPECT_EQ(call("copy_text(%copy, \"hello, world\")", &error), 12);
  EXPECT_EQ(error, "");
  EXPECT_EQ(stored()["copy"], "hello, world");
  EXPECT_EQ(stored()["parameter1"], "hello, world");
  EXPECT_EQ(stored()["parameter2"], "hello, world");
  // Parameters the call did not pass are stored as empty texts, up to twelve.
  for (int i = 3; i <= 12; ++i) EXPECT_EQ(stored()["parameter" + std::to_string(i)], "") << i;

  // Binary data in a buffer comes back as the number in its first four bytes.
  EXPECT_EQ(call("put_number(%my_count, 258)"), 1);
  EXPECT_EQ(stored()["my_count"], "258");
  EXPECT_EQ(stored()["parameter2"], "258");
}

TEST_F(Calls, ArgumentsAreStoredOnlyForActions) {
  std::string error;
  // With storing off the function still runs and returns 1, yet no variable is written.
  EXPECT_EQ(calls::invoke_library_function(ZELKO_CALLTARGET, "copy_text(%copy, \"x\")", false, false, &error), 1);
  EXPECT_TRUE(stored().empty());
}

// Whatever the function takes and however it returns, the stack is where it was: every
// entry into the test library happens at the same stack address.
TEST_F(Calls, StackStaysBalancedForEitherConventionAndAnyArgumentCount) {
  namespace mod = platform::module;
  // Its own handle, so the functions can be found by address and called through call_function
  // without the call-text parser.
  const mod::Library lib = mod::load_library(ZELKO_CALLTARGET);
  ASSERT_NE(lib, 0u);
  const uintptr_t entry_address = mod::find_function(lib, "entry_address");
  ASSERT_NE(entry_address, 0u);
  const uintptr_t args[12] = {11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22};
  std::set<uintptr_t> entries;
  for (int round = 0; round < 3; ++round) {
    for (const char* name : {"take12_std", "take12_c", "take2_std", "take2_c", "take0_std"}) {
      const uintptr_t fn = mod::find_function(lib, name);
      ASSERT_NE(fn, 0u) << name;
      for (int count : {0, 2, 5, 12}) {
        // A local guard whose value must survive every call; a stack left unbalanced by a call
        // could corrupt it.
        volatile int guard = 12345;
        // Each function is called both ways, so conventions deliberately mismatch the function's
        // own for half the calls.
        mod::call_function(fn, args, count, false, nullptr);
        mod::call_function(fn, args, count, true, nullptr);
        EXPECT_EQ(guard, 12345);
        entries.insert(mod::call_function(entry_address, nullptr, 0, true, nullptr));
      }
    }
  }
  // 3 rounds × 5 functions × 4 counts give 60 entry_address calls, all of which must report one
  // stack address.
  EXPECT_EQ(entries.size(), 1u);
  mod::free_library(lib);
}

TEST_F(Calls, MissingArgumentsReadAsZero) {
  // With one argument, first plus last is 5 + 0; the other eleven arrive as 0.
  EXPECT_EQ(call("take12_std(5)"), 5);
  for (int i = 1; i < 12; ++i) EXPECT_EQ(recorded(i), 0) << i;
  // take0_std returns 77 whatever extra arguments are passed.
  EXPECT_EQ(call("take0_std(1, 2, 3)"), 77);
}

TEST_F(Calls, Failures) {
  std::string error = "stale";
  // Blank call text fails and clears the stale error to empty.
  EXPECT_EQ(calls::invoke_library_function("", "   ", false, true, &error), calls::kCallFailed);
  EXPECT_EQ(error, "");

  EXPECT_EQ(calls::invoke_library_function("no_such_library.dll", "NoSuchFunction(1)", false, true, &error),
            calls::kCallFailed);
  // The message names "NoSuchFunctionExA", not the name written in the call.
  EXPECT_EQ(error, "The function call \"NoSuchFunctionExA\" could not be located");

  EXPECT_EQ(call("take12_std(1,2,3,4,5,6,7,8,9,10,11,12,13)", &error), calls::kCallFailed);
  // A thirteenth argument fails the call, and the message gives the count.
  EXPECT_EQ(error, "Parameter count incorrect (13)");

  // A call with no name fails with an empty name in the message, and a failed call stores no
  // arguments.
  EXPECT_EQ(call("(1, 2)", &error), calls::kCallFailed);
  EXPECT_EQ(error, "The function call \"\" could not be located");
  EXPECT_TRUE(stored().empty());
}

// A named library that cannot be loaded leaves the search to the system libraries.
TEST_F(Calls, SearchGoesOnPastALibraryThatCannotBeLoaded) {
  std::string error;
  EXPECT_EQ(calls::invoke_library_function("no_such_library.dll", "take0_std()", false, true, &error),
            calls::kCallFailed);
  // The same call succeeds afterwards with the test library named, returning 77.
  EXPECT_EQ(calls::invoke_library_function(ZELKO_CALLTARGET, "take0_std()", false, true, &error), 77);
}

TEST_F(Calls, TwoMegabyteTextsAreCut) {
  const std::string big(2 << 20, 'z');
  // The text is cut to kArgumentBuffer - 1 characters, the length copy_text returns and stores.
  EXPECT_EQ(call("copy_text(%copy, \"" + big + "\")"), int32_t(calls::kArgumentBuffer - 1));
  EXPECT_EQ(stored()["copy"].size(), calls::kArgumentBuffer - 1);
}

#ifndef _WIN32
// Without a library named, the search ends in the program itself and the C library.
TEST_F(Calls, CLibraryFunctions) {
  std::string error;
  // C library functions are called with the cdecl convention; with no library named they are still
  // found.
  EXPECT_EQ(calls::invoke_library_function("", "strlen(\"hello\")", true, true, &error), 5);
  EXPECT_EQ(calls::invoke_library_function("", "abs(-5)", true, true, &error), 5);
  EXPECT_EQ(calls::invoke_library_function("", "abs(2*-250)", true, true, &error), 500);
  EXPECT_EQ(error, "");
}
#endif

}  // namespace
