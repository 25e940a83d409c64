#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "store/registry.h"
#include "store/settings.h"
#include "platform/environment.h"
#include "platform/fs.h"
#include "platform/process.h"
#include "platform/registry.h"
#include "vars/expand.h"
#include "vars/store.h"

namespace {

namespace preg = platform::registry;

// Variables of these tests live under a key of their own (the user registry key moves the
// whole store), so that a test program run in a real registry leaves the user's alone.
class StoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    settings::config().user_registry_key = "ZelkoStoreTest";
    vars::delete_all_variables();
    vars::free_all_text_registers();
  }
  void TearDown() override {
    preg::inject_fault(preg::Fault::kNone);
    vars::delete_all_variables();
    vars::free_all_text_registers();
    registry::remove_key("SOFTWARE\\ZelkoStoreTest");
    settings::config().user_registry_key.clear();
  }
  static std::string read(std::string_view name) {
    std::string value;
    vars::read_variable(name, &value);
    return value;
  }
};

TEST_F(StoreTest, NamesMatchWithoutRegardToCaseAndLeadingPercent) {
  EXPECT_EQ(vars::write_variable("Count", "5"), 2u);
  for (const char* name : {"Count", "count", "COUNT", "%count"}) {
    std::string value;
    EXPECT_TRUE(vars::read_variable(name, &value)) << name;
    EXPECT_EQ(value, "5") << name;
    EXPECT_EQ(vars::variable_size(name), 2u) << name;
  }
  EXPECT_EQ(vars::variable_count(), 1);
  // The user registry key moved the store.
  EXPECT_EQ(registry::read_text("HKEY_CURRENT_USER\\SOFTWARE\\ZelkoStoreTest\\UserVariables\\Count"),
            "5");
}

TEST_F(StoreTest, MissingVariablesReadEmptyWithSizeZero) {
  std::string value = "stale";
  EXPECT_FALSE(vars::read_variable("nothing", &value));
  EXPECT_EQ(value, "");
  EXPECT_EQ(vars::variable_size("nothing"), 0u);
  EXPECT_FALSE(vars::delete_variable("nothing"));
  EXPECT_EQ(vars::variable_count(), 0);
}

TEST_F(StoreTest, ValuesKeepTheirBytesAndEndAtTheFirstNul) {
  struct Case {
    std::string stored, read;
    uint32_t size;
  } cases[] = {
      {"", "", 1},
      {"two\r\nlines", "two\r\nlines", 11},
      {std::string("\x01\x02\x03\x08 ok\xFF", 8), std::string("\x01\x02\x03\x08 ok\xFF", 8), 9},
      {std::string("head\0tail", 9), "head", 10},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(vars::write_variable("v", c.stored), c.size);
    EXPECT_EQ(vars::variable_size("v"), c.size);
    EXPECT_EQ(read("v"), c.read);
  }
}

TEST_F(StoreTest, NamesThatCannotNameAVariableAreRefused) {
  for (const char* name : {"", "%", "a\\b", "..\\x"}) {
    EXPECT_EQ(vars::write_variable(name, "x"), 0u) << name;
    EXPECT_EQ(vars::variable_size(name), 0u) << name;
    EXPECT_FALSE(vars::delete_variable(name)) << name;
  }
  EXPECT_EQ(vars::variable_count(), 0);
}

TEST_F(StoreTest, AValueLargerThanTheReaderWantsIsNotReturned) {
  vars::write_variable("big", std::string(100, 'b'));
  std::string value = "stale";
  EXPECT_FALSE(vars::read_variable("big", &value, 50));
  EXPECT_EQ(value, "");
  EXPECT_TRUE(vars::read_variable("big", &value, 101));
}

TEST_F(StoreTest, RefusedLargeValueGoesToItsSideFileAndBack) {
  std::string big(100000, 'x');
  big[0] = 'A';
  big[99999] = 'Z';
  preg::inject_fault(preg::Fault::kSet);
  EXPECT_EQ(vars::write_variable("large", big), 100001u);
  std::string file = registry::side_file_path(vars::variable_path("large"));
  ASSERT_TRUE(platform::fs::exists(file)) << file;
  EXPECT_EQ(vars::variable_size("LARGE"), 100000u);
  EXPECT_EQ(read("large"), big);

  EXPECT_TRUE(vars::delete_variable("large"));
  EXPECT_FALSE(platform::fs::exists(file));
  EXPECT_EQ(vars::variable_size("large"), 0u);
}

TEST_F(StoreTest, AMissingSideFileReadsAsNoVariable) {
  preg::inject_fault(preg::Fault::kSet);
  ASSERT_GT(vars::write_variable("large", std::string(2000, 'y')), 0u);
  platform::fs::remove_file(registry::side_file_path(vars::variable_path("large")));
  std::string value;
  EXPECT_FALSE(vars::read_variable("large", &value));
  EXPECT_EQ(vars::variable_size("large"), 0u);
}

TEST_F(StoreTest, SmallRefusedValuesFail) {
  preg::inject_fault(preg::Fault::kSet);
  EXPECT_EQ(vars::write_variable("small", "short"), 0u);
  EXPECT_EQ(vars::variable_size("small"), 0u);
}

TEST_F(StoreTest, DeleteAllRemovesVariablesAndTheirSideFiles) {
  vars::write_variable("a", "1");
  vars::write_variable("b[3]", "2");
  preg::inject_fault(preg::Fault::kSet);
  vars::write_variable("large", std::string(1000, 'z'));
  std::string file = registry::side_file_path(vars::variable_path("large"));
  ASSERT_TRUE(platform::fs::exists(file));
  EXPECT_EQ(vars::variable_count(), 3);

  vars::delete_all_variables();
  EXPECT_EQ(vars::variable_count(), 0);
  EXPECT_FALSE(platform::fs::exists(file));
  // The store works again afterwards.
  EXPECT_EQ(vars::write_variable("a", "again"), 6u);
  EXPECT_EQ(read("a"), "again");
}

TEST_F(StoreTest, TextRegisters) {
  EXPECT_EQ(vars::text_register(3), nullptr);
  vars::set_text_register(3, "three");
  const std::string* r = vars::text_register(3);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(*r, "three");
  vars::set_text_register(3, "");  // an empty text is still a value
  EXPECT_NE(vars::text_register(3), nullptr);
  std::string copy;
  EXPECT_TRUE(vars::read_text_register(3, &copy));
  vars::free_text_register(3);
  EXPECT_EQ(vars::text_register(3), nullptr);
  EXPECT_FALSE(vars::read_text_register(3, &copy));
  // Registers are not variables, and numbers outside 1-9 name none.
  vars::set_text_register(0, "x");
  vars::set_text_register(10, "x");
  EXPECT_EQ(vars::text_register(0), nullptr);
  EXPECT_EQ(vars::text_register(10), nullptr);
  EXPECT_EQ(vars::variable_count(), 0);
}

// ---------------------------------------------------------------------------------------------
// The names an expansion keeps in memory must follow every change to the store: made here,
// by another program, or by moving the store with the user registry key.

// The order for the second program: user key, store file, "set" or "delete", name, value.
constexpr const char* kOrderVariable = "ZELKO_STORE_SECOND_PROGRAM";

std::string field(std::string& order) {
  size_t bar = order.find('|');
  std::string first = order.substr(0, bar);
  order.erase(0, bar == std::string::npos ? order.size() : bar + 1);
  return first;
}

// Runs this test program once more, as another program changing the store, and waits until
// this program sees the change through the store (not through the expansion).
void second_program(std::string_view op, std::string_view name, std::string_view value = {}) {
  std::string store;
  platform::environment::get_variable("ZELKO_REGISTRY", &store);
  std::string order = settings::config().user_registry_key + "|" + store + "|" + std::string(op) + "|" +
                      std::string(name) + "|" + std::string(value);
  ASSERT_TRUE(platform::environment::set_variable(kOrderVariable, order, nullptr));
  std::string error;
  const bool started = platform::process::start_program(
      "\"" + platform::fs::executable_path() + "\" --gtest_filter=StoreSecondProgram.*", &error);
  platform::environment::set_variable(kOrderVariable, "", nullptr);
  ASSERT_TRUE(started) << error;
  const bool want = op == "set";
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while ((vars::variable_size(name) > 0) != want) {
    ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the second program did not " << op << " " << name;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

// The second program's part: not a test of its own.
TEST(StoreSecondProgram, MakesTheChangeItWasAskedFor) {
  std::string order;
  if (!platform::environment::get_variable(kOrderVariable, &order)) GTEST_SKIP() << "run by the tests below";
  settings::config().user_registry_key = field(order);
  if (std::string store = field(order); !store.empty()) {
    static std::string env;
    env = "ZELKO_REGISTRY=" + store;
    putenv(env.data());
    preg::close_store();
  }
  const std::string op = field(order), name = field(order);
  if (op == "set") {
    EXPECT_GT(vars::write_variable(name, order), 0u);
  } else if (op == "delete") {
    EXPECT_TRUE(vars::delete_variable(name));
  }
}

TEST_F(StoreTest, ExpansionSeesVariablesAnotherProgramAddsAndDeletes) {
  vars::write_variable("a", "1");
  // The names are first listed on a thread that ends before the change (as a run's does).
  std::thread([] { EXPECT_EQ(vars::ExpandText("%abc", 0, 0), "1bc"); }).join();
  second_program("set", "AB", "2");
  EXPECT_EQ(vars::ExpandText("%abc", 0, 0), "2c");
  second_program("delete", "ab");
  EXPECT_EQ(vars::ExpandText("%abc", 0, 0), "1bc");
  second_program("delete", "a");
  EXPECT_EQ(vars::ExpandText("%abc", 0, 0), "%abc");
}

TEST_F(StoreTest, ExpansionSeesItsOwnChangesAndTheUserRegistryKey) {
  vars::write_variable("a", "1");
  EXPECT_EQ(vars::ExpandText("%abc %a", 0, 0), "1bc 1");
  vars::write_variable("Ab", "2");
  EXPECT_EQ(vars::ExpandText("%abc %a", 0, 0), "2c 1");
  registry::write(vars::variable_path("abc"), registry::kSz, "3");  // not through the store
  EXPECT_EQ(vars::ExpandText("%abc %a", 0, 0), "3 1");
  vars::delete_variable("abc");
  registry::remove(vars::variable_path("ab"));
  EXPECT_EQ(vars::ExpandText("%abc %a", 0, 0), "1bc 1");

  // Another user registry key is another store; nothing is written in between.
  settings::config().user_registry_key = "ZelkoStoreTestOther";
  vars::delete_all_variables();
  vars::write_variable("ab", "other");
  settings::config().user_registry_key = "ZelkoStoreTest";
  EXPECT_EQ(vars::ExpandText("%abc", 0, 0), "1bc");
  settings::config().user_registry_key = "ZelkoStoreTestOther";
  EXPECT_EQ(vars::ExpandText("%abc", 0, 0), "otherc");
  vars::delete_all_variables();
  registry::remove_key("SOFTWARE\\ZelkoStoreTestOther");
  EXPECT_EQ(vars::ExpandText("%abc", 0, 0), "%abc");
  settings::config().user_registry_key = "ZelkoStoreTest";
  EXPECT_EQ(vars::ExpandText("%abc", 0, 0), "1bc");
}

TEST_F(StoreTest, LongestStoredPrefix) {
  vars::write_variable("ab", "x");
  vars::write_variable("list[3]", "y");
  vars::write_variable("abcd", "z");
  struct Case {
    std::string text;
    size_t want;
    std::string value;
  } cases[] = {
      {"abc", 2, "x"},        // the longest stored prefix
      {"ABCDE", 4, "z"},      // without regard to case
      {"a", 0, ""},           // nothing shorter is stored
      {"LIST[3]x", 7, "y"},
      {"list[", 0, ""},
      {"xyz", 0, ""},
      {"ab\xE9z", 2, "x"},   // a byte the store may fold otherwise is asked of the store
      {"", 0, ""},
  };
  for (const Case& c : cases) {
    std::string value = "stale";
    EXPECT_EQ(vars::longest_stored_prefix(c.text, &value), c.want) << c.text;
    EXPECT_EQ(value, c.value) << c.text;
  }
  // Deleted names drop out at once; names written again come back.
  vars::delete_variable("abcd");
  std::string value;
  EXPECT_EQ(vars::longest_stored_prefix("abcde", &value), 2u);
  vars::write_variable("ABCD", "again");
  EXPECT_EQ(vars::longest_stored_prefix("abcde", &value), 4u);
  EXPECT_EQ(value, "again");
}

}  // namespace
