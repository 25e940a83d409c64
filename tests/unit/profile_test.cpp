/*
 * Checks the profile reader and writer on one temporary INI file. The fixture removes that file
 * before and after every test, so each test starts without it. Tests write raw text themselves to
 * check reading, and read the raw text back after writes to see where lines went. Section and key
 * names match regardless of case throughout.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/fs.h"
#include "platform/profile.h"

namespace {

namespace profile = platform::profile;

class ProfileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    file_ = platform::fs::temp_folder() + "zelko-profile-test.ini";
    platform::fs::remove_file(file_);
  }
  void TearDown() override { platform::fs::remove_file(file_); }
  std::string contents() const {
    std::string text;
    platform::fs::read_file(file_, &text);
    return text;
  }
  std::string file_;
};

TEST_F(ProfileTest, ReadsWhatOtherProgramsWrote) {
  // Values lose surrounding spaces and one pair of quotes of either kind. Only the first '='
  // splits key from value. A missing key or section gives the default.
  ASSERT_TRUE(platform::fs::write_file(file_,
      "; settings\r\n"
      "[Zelko]\r\n"
      "LogLevel=2\r\n"
      "  Spaced  =  padded value  \r\n"
      "Quoted=\"in quotes\"\r\n"
      "Single='x'\r\n"
      "Equals=a=b\r\n"
      "Empty=\r\n"
      "\r\n"
      "[ Report ]\n"          // LF alone is read as well
      "stats_active=1\n"));
  struct Case {
    const char* section;
    const char* key;
    const char* value;
  } cases[] = {
      {"Zelko", "LogLevel", "2"},
      {"zelko", "LOGLEVEL", "2"},
      {"Zelko", "Spaced", "padded value"},
      {"Zelko", "Quoted", "in quotes"},
      {"Zelko", "Single", "x"},
      {"Zelko", "Equals", "a=b"},
      {"Zelko", "Empty", ""},
      {"Zelko", "Missing", "fallback"},
      {"Report", "stats_active", "1"},
      {"Zelko", "stats_active", "fallback"},
      {"Nowhere", "LogLevel", "fallback"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(profile::read_string(file_, c.section, c.key, "fallback"), c.value)
        << c.section << "/" << c.key;
  // The last argument caps the returned length, so "padded value" is cut to its first 6
  // characters.
  EXPECT_EQ(profile::read_string(file_, "Zelko", "Spaced", "", 6), "padded");
  // Keys come in file order and in the file's spelling, whatever case the section is asked in. A
  // key with an empty value still counts.
  EXPECT_EQ(profile::section_keys(file_, "zelko"),
            (std::vector<std::string>{"LogLevel", "Spaced", "Quoted", "Single", "Equals", "Empty"}));
  EXPECT_TRUE(profile::section_keys(file_, "Nowhere").empty());
}

// Reading a missing file gives the default and does not create the file.
TEST_F(ProfileTest, MissingFileReadsAsEmpty) {
  EXPECT_EQ(profile::read_string(file_, "Zelko", "LogLevel"), "");
  EXPECT_TRUE(profile::section_keys(file_, "Zelko").empty());
  EXPECT_FALSE(platform::fs::exists(file_));
}

TEST_F(ProfileTest, WritesCreateTheFileAndKeepOtherLines) {
  // The first write creates the file.
  EXPECT_TRUE(profile::write_string(file_, "Zelko", "LogLevel", "1"));
  EXPECT_EQ(profile::read_string(file_, "Zelko", "LogLevel"), "1");
  ASSERT_TRUE(platform::fs::write_file(file_,
      "[A]\r\nx=1\r\ny=2\r\n\r\n[B]\r\nz=3\r\n"));
  EXPECT_TRUE(profile::write_string(file_, "a", "X", "10"));   // an existing key, another spelling
  EXPECT_TRUE(profile::write_string(file_, "A", "w", "4"));    // a new key in an existing section
  EXPECT_TRUE(profile::write_string(file_, "C", "v", "5"));    // a new section
  EXPECT_EQ(profile::section_keys(file_, "A"), (std::vector<std::string>{"x", "y", "w"}));
  EXPECT_EQ(profile::read_string(file_, "A", "x"), "10");
  EXPECT_EQ(profile::read_string(file_, "B", "z"), "3");
  EXPECT_EQ(profile::read_string(file_, "C", "v"), "5");
  // New keys go after the last key of their section, before the next section. New sections go at
  // the end.
  std::string text = contents();
  EXPECT_LT(text.find("[A]"), text.find("[B]"));
  EXPECT_LT(text.find("[B]"), text.find("[C]"));
  EXPECT_LT(text.find("y=2"), text.find("w=4"));
  EXPECT_LT(text.find("w=4"), text.find("[B]"));
}

TEST_F(ProfileTest, DeletesKeysAndSections) {
  ASSERT_TRUE(platform::fs::write_file(file_, "[A]\r\nx=1\r\ny=2\r\n[B]\r\nz=3\r\n"));
  // Names match regardless of case, and deleting a section removes its header line too, as the
  // last check shows.
  EXPECT_TRUE(profile::delete_key(file_, "a", "X"));
  EXPECT_EQ(profile::read_string(file_, "A", "x", "gone"), "gone");
  EXPECT_EQ(profile::read_string(file_, "A", "y"), "2");
  EXPECT_TRUE(profile::delete_section(file_, "A"));
  EXPECT_TRUE(profile::section_keys(file_, "A").empty());
  EXPECT_EQ(profile::read_string(file_, "B", "z"), "3");
  EXPECT_EQ(contents().find("[A]"), std::string::npos);
}

}  // namespace
