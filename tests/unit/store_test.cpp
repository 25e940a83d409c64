#include <gtest/gtest.h>

#include <string>

#include "app/registry.h"
#include "app/settings.h"
#include "platform/fs.h"
#include "platform/registry.h"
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

}  // namespace
