// Library calls into the real system libraries: the name variants, the functions with fixed
// argument types and their structure results, and the diagnostics of a failed file open.
#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <string>
#include <vector>

#include "lib/calls/calls.h"
#include "vars/formula.h"

namespace {

// Routes the call module's formula evaluation, variable storage and logging into function-local
// statics, so each test can read back what a call stored and logged; the lambdas capture nothing
// and reach the statics through these accessors.
class SystemCalls : public ::testing::Test {
 protected:
  // Variables a call writes, keyed by name without the leading "%": a "%out" argument is read back
  // as stored()["out"].
  static std::map<std::string, std::string>& stored() {
    static std::map<std::string, std::string> values;
    return values;
  }
  static std::vector<std::string>& logged() {
    static std::vector<std::string> lines;
    return lines;
  }
  // Both statics live across tests, so they are emptied before the services are installed;
  // otherwise values from an earlier test could satisfy a later check.
  void SetUp() override {
    stored().clear();
    logged().clear();
    calls::CallServices services;
    services.evaluate = [](std::string_view f, std::string* r) { vars::EvaluateFormula(f, r); };
    services.store_variable = [](std::string_view name, std::string_view value) {
      stored()[std::string(name)] = std::string(value);
    };
    services.log = [](std::string_view line) { logged().emplace_back(line); };
    calls::set_call_services(services);
  }
  // Empty services after each test, so no later call writes into this fixture's statics.
  void TearDown() override { calls::set_call_services({}); }
  // Returns the called function's own result; a call that could not be made gives
  // calls::kCallFailed and fills error when one is passed.
  static int32_t call(std::string_view text, std::string* error = nullptr) {
    return calls::invoke_library_function("", text, false, true, error);
  }
};

TEST_F(SystemCalls, NoArgumentsAndWordsInFront) {
  std::string error;
  for (const char* text : {"GetTickCount( VOID )", "int WINAPI GetTickCount( VOID );", "GetTickCount()"}) {
    EXPECT_NE(call(text, &error), calls::kCallFailed) << text;
    EXPECT_EQ(error, "") << text;
  }
}

TEST_F(SystemCalls, NameVariantsAndOutputBuffers) {
  EXPECT_NE(call("lstrcpyA(%out, \"hello\")"), 0);
  EXPECT_EQ(stored()["out"], "hello");
  // "GetWindowsDirectory" is found as its "A" form.
  const int32_t length = call("GetWindowsDirectory(%folder, 260)");
  EXPECT_GT(length, 0);
  // The return value is the number of characters copied, so it must equal the length of the stored
  // folder text.
  EXPECT_EQ(int32_t(stored()["folder"].size()), length);
  // "CreateWindow" is found as its extended form, which takes the extended style first.
  const int32_t window = call("CreateWindow(\"STATIC\", \"probe\", WS_POPUP, 0, 0, 10, 10, 0, 0, 0, 0)");
  ASSERT_NE(window, 0);
  ASSERT_NE(window, calls::kCallFailed);
  EXPECT_EQ(call("GetWindowTextA(" + std::to_string(window) + ", %title, 100)"), 5);
  EXPECT_EQ(stored()["title"], "probe");
  EXPECT_NE(call("DestroyWindow(" + std::to_string(window) + ")"), 0);
}

TEST_F(SystemCalls, FixedTypesPassTextsWhereTheFunctionTakesText) {
  // The number 12345 is handed over as the text "12345", so its length is 5; likewise the bare
  // word abc compares equal to "abc" below.
  EXPECT_EQ(call("lstrlen(12345)"), 5);
  EXPECT_EQ(call("lstrcmp(\"abc\", abc)"), 0);
}

TEST_F(SystemCalls, StructuresComeBackAsText) {
  EXPECT_EQ(call("GetCursorPos(%pos)"), 1);
  EXPECT_TRUE(std::regex_match(stored()["pos"], std::regex("-?\\d+,-?\\d+"))) << stored()["pos"];
  // Without the argument the structure still lands in the first slot.
  EXPECT_EQ(call("GetCursorPos()"), 1);
  EXPECT_TRUE(std::regex_match(stored()["parameter1"], std::regex("-?\\d+,-?\\d+")));

  EXPECT_EQ(call("GetVersionExA(%version)"), 1);
  EXPECT_TRUE(std::regex_match(stored()["version"], std::regex("148,\\d+,\\d+,\\d+,\\d+,.*")))
      << stored()["version"];

  const int32_t desktop = call("GetDesktopWindow()");
  EXPECT_EQ(call("GetWindowRect(" + std::to_string(desktop) + ", %rect)"), 1);
  EXPECT_TRUE(std::regex_match(stored()["rect"], std::regex("0,0,\\d+,\\d+"))) << stored()["rect"];
}

TEST_F(SystemCalls, CountsComeBackAsNumbers) {
  EXPECT_EQ(call("GetComputerNameA(%name, %size)"), 1);
  EXPECT_FALSE(stored()["name"].empty());
  // The count comes back as decimal text equal to the name's length.
  EXPECT_EQ(stored()["size"], std::to_string(stored()["name"].size()));
}

TEST_F(SystemCalls, FailedFileOpenLogsTheSystemsReason) {
  // The failed open returns -1 and writes exactly one log line, whose text after the "Function
  // Error: " prefix carries the system's reason.
  EXPECT_EQ(call("CreateFileA(\"Z:\\no\\such\\folder\\file.txt\", GENERIC_READ, 0, NULL, OPEN_EXISTING, 0, 0)"), -1);
  ASSERT_EQ(logged().size(), 1u);
  EXPECT_EQ(logged()[0].rfind("Function Error: ", 0), 0u) << logged()[0];
  EXPECT_GT(logged()[0].size(), std::string("Function Error: ").size());
}

}  // namespace
