/*
 * Checks how settings named in registry style reach one of two stores: the registry, under a user
 * key kept apart from the program's own, or a settings file beside the program. The fixture points
 * settings::configure at a made-up program path in the temporary folder, whose settings file is
 * the same name ending in .ini. use_registry and use_file call configure before anything else,
 * because configure rebuilds the shared config and would drop a user key set earlier. Each test
 * ends by removing the file and both test keys and resetting settings::config(), so no test sees
 * another's store.
 */
#include <gtest/gtest.h>

#include <string>

#include "store/registry.h"
#include "store/settings.h"
#include "platform/fs.h"
#include "platform/profile.h"
#include "platform/registry.h"

namespace {

TEST(SettingsFileEntry, SectionAndKeyFromTheName) {
  struct Case {
    const char* name;
    const char* section;
    const char* key;
  } cases[] = {
      {"*\\window_left", "Zelko", "window_left"},
      {"SOFTWARE\\Zelko\\LogLevel", "Zelko", "LogLevel"},
      {"HKEY_CURRENT_USER\\SOFTWARE\\Zelko\\LogLevel", "Zelko", "LogLevel"},
      {"*\\Palettes\\Output\\AlwaysGenerateOutput", "Palettes", "AlwaysGenerateOutput"},
      {"*\\Palettes\\Variables\\Width", "Palettes", "Width"},
      {"*\\Palettes\\Other\\Width", "Palettes", "Other\\Width"},
      {"SOFTWARE\\Zelko\\Report\\stats_active", "Report", "stats_active"},
      {"SOFTWARE\\Zelko\\Colors\\ResultSuccessFill", "Colors", "ResultSuccessFill"},
      {"*\\Accelerators\\Stop", "Accelerators", "Stop"},
      {"*\\Compile\\Icon", "Compile", "Icon"},
      {"*\\Favorites\\1", "Favorites", "1"},
      {"*\\InterStepDelay-0", "Zelko", "InterStepDelay-0"},
      {"*\\Sub\\Key", "Zelko", "Sub\\Key"},
      {"*\\Report\\", "Report", ""},
  };
  for (const Case& c : cases) {
    settings::FileEntry e = settings::file_entry(c.name);
    EXPECT_EQ(e.section, c.section) << c.name;
    EXPECT_EQ(e.key, c.key) << c.name;
  }
}

class SettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    exe_ = platform::fs::temp_folder() + "ZelkoSettingsTest.exe";
    ini_ = platform::fs::temp_folder() + "ZelkoSettingsTest.ini";
    platform::fs::remove_file(ini_);
    clean_registry();
  }
  void TearDown() override {
    platform::fs::remove_file(ini_);
    clean_registry();
    // configure and the tests write into the shared config, so it goes back to its defaults before
    // the next test.
    settings::config() = settings::Config();
  }
  static void clean_registry() {
    registry::remove_key("HKEY_CURRENT_USER\\SOFTWARE\\ZelkoTest");
    registry::remove_key("HKEY_CURRENT_USER\\SOFTWARE\\ZelkoTestAcme");
  }
  // The registry store, kept apart from the program's own key by a user registry key.
  void use_registry() {
    settings::configure(exe_);
    ASSERT_FALSE(settings::config().use_settings_file);
    // Set after configure, which replaces the whole config, so values land under
    // HKEY_CURRENT_USER\SOFTWARE\ZelkoTest instead of the program's own key.
    settings::config().user_registry_key = "ZelkoTest";
  }
  void use_file() {
    // Content longer than ten bytes turns the file on, and this comment line is already long
    // enough.
    ASSERT_TRUE(platform::fs::write_file(ini_, "; settings\r\n"));
    settings::configure(exe_);
    ASSERT_TRUE(settings::config().use_settings_file);
  }
  std::string exe_, ini_;
};

// The cases trace the start-up rules. Ten bytes leave the registry in use while eleven turn the
// file on. The [Zelko Studio] section matches in any case, a user key of zelko counts as none, and
// a 70-character key keeps only its first 63 characters.
TEST_F(SettingsTest, StartUpConfiguration) {
  struct Case {
    const char* file;  // nullptr: no settings file
    bool use_file;
    const char* user_key;
  } cases[] = {
      {nullptr, false, ""},
      {"0123456789", false, ""},
      {"0123456789\n", true, ""},
      {"[Zelko Studio]\r\nUserRegistryKey=Acme\r\n", true, "Acme"},
      {"[Zelko Studio]\r\nUserRegistryKey=zelko\r\n", true, ""},
      {"[zelko studio]\r\nUserRegistryKey=Zelko2\r\n", true, "Zelko2"},
      {"[Zelko Studio]\r\nUserRegistryKey=" "0123456789012345678901234567890123456789012345678901234567890123456789\r\n",
       true, "012345678901234567890123456789012345678901234567890123456789012"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file ? c.file : "(none)");
    // Removed each round so a case without a file does not see the file the previous case wrote.
    platform::fs::remove_file(ini_);
    if (c.file) {
      ASSERT_TRUE(platform::fs::write_file(ini_, c.file));
    }
    const settings::Config& config = settings::configure(exe_);
    EXPECT_EQ(config.settings_file, ini_);
    EXPECT_EQ(config.use_settings_file, c.use_file);
    EXPECT_EQ(config.user_registry_key, c.user_key);
  }
}

TEST_F(SettingsTest, ThreeNameFormsOneRegistryValue) {
  use_registry();
  settings::write_setting_number("*\\LogLevel", 2);
  EXPECT_EQ(settings::read_setting_number("SOFTWARE\\Zelko\\LogLevel"), 2);
  EXPECT_EQ(settings::read_setting_number("HKEY_CURRENT_USER\\SOFTWARE\\Zelko\\LogLevel"), 2);
  EXPECT_EQ(settings::read_setting_text("*\\LogLevel"), "2");
  // The value lands under the user key and is stored as a number, while the text write below is
  // stored as a string.
  EXPECT_EQ(registry::read_number("HKEY_CURRENT_USER\\SOFTWARE\\ZelkoTest\\LogLevel"), 2);
  EXPECT_EQ(registry::last_type(), registry::kDword);
  settings::write_setting_text("*\\Palettes\\Output\\AlwaysGenerateOutput", "yes");
  EXPECT_EQ(registry::read_text("HKEY_CURRENT_USER\\SOFTWARE\\ZelkoTest\\Palettes\\Output\\AlwaysGenerateOutput"), "yes");
  EXPECT_EQ(registry::last_type(), registry::kSz);
  EXPECT_FALSE(platform::fs::exists(ini_));
}

TEST_F(SettingsTest, SettingsFileHoldsEverySetting) {
  use_file();
  settings::write_setting_number("*\\LogLevel", 2);
  settings::write_setting_number("SOFTWARE\\Zelko\\Report\\stats_active", 1);
  settings::write_setting_text("*\\Palettes\\Output\\AlwaysGenerateOutput", "yes");
  // The sections come from file_entry: LogLevel goes to Zelko, stats_active to Report, and the
  // output palette setting to Palettes with its middle level dropped.
  EXPECT_EQ(platform::profile::read_string(ini_, "Zelko", "LogLevel"), "2");
  EXPECT_EQ(platform::profile::read_string(ini_, "Report", "stats_active"), "1");
  EXPECT_EQ(platform::profile::read_string(ini_, "Palettes", "AlwaysGenerateOutput"), "yes");
  EXPECT_EQ(settings::read_setting_number("HKEY_CURRENT_USER\\SOFTWARE\\Zelko\\LogLevel"), 2);
  EXPECT_EQ(settings::read_setting_text("*\\Palettes\\Output\\AlwaysGenerateOutput"), "yes");
  EXPECT_EQ(registry::test("HKEY_CURRENT_USER\\SOFTWARE\\Zelko\\Report\\stats_active"), 0u)
      << "the registry stays untouched";
}

TEST_F(SettingsTest, TenByteFileLeavesTheRegistryInUse) {
  settings::config().user_registry_key = "ZelkoTest";
  registry::write_number("*\\LogLevel", 1);
  ASSERT_TRUE(platform::fs::write_file(ini_, "[Zelko]\r\nL"));  // 10 bytes
  settings::configure(exe_);
  // configure replaced the config, so the user key is set again; only then does the read reach the
  // value written under ZelkoTest.
  settings::config().user_registry_key = "ZelkoTest";
  EXPECT_EQ(settings::read_setting_number("*\\LogLevel"), 1);
  // At twenty-one bytes the next configure switches to the file and reads LogLevel 2 from section
  // Zelko.
  ASSERT_TRUE(platform::fs::write_file(ini_, "[Zelko]\r\nLogLevel=2\r\n"));
  settings::configure(exe_);
  EXPECT_EQ(settings::read_setting_number("*\\LogLevel"), 2);
}

TEST_F(SettingsTest, UserRegistryKeyMovesTheSettings) {
  ASSERT_TRUE(platform::fs::write_file(ini_, "[Zelko Studio]\r\nUserRegistryKey=ZelkoTestAcme\r\n"));
  settings::configure(exe_);
  // configure turned the file on because it holds more than ten bytes. Switching it off keeps the
  // Acme key while reading from the registry.
  settings::config().use_settings_file = false;  // the key, with the settings in the registry
  registry::write_number("HKEY_CURRENT_USER\\SOFTWARE\\ZelkoTestAcme\\LogLevel", 3);
  EXPECT_EQ(settings::read_setting_number("*\\LogLevel"), 3);
  EXPECT_EQ(settings::read_setting_number("SOFTWARE\\Zelko\\LogLevel"), 3);
}

TEST_F(SettingsTest, TextsReadAsNumbersInBothStores) {
  for (bool file : {false, true}) {
    SCOPED_TRACE(file ? "settings file" : "registry");
    if (file)
      use_file();
    else
      use_registry();
    // Numbers are read out of text: leading non-digits are skipped, a minus right before the
    // digits is kept, reading stops at the first non-digit, and text without a digit reads as 0.
    // The text itself reads back unchanged.
    struct Case {
      const char* text;
      int32_t number;
    } cases[] = {{"15 ms", 15}, {"-3", -3}, {"x-7y", -7}, {"none", 0}, {"", 0}};
    for (const Case& c : cases) {
      settings::write_setting_text("*\\InterStepDelay", c.text);
      EXPECT_EQ(settings::read_setting_number("*\\InterStepDelay"), c.number) << c.text;
      EXPECT_EQ(settings::read_setting_text("*\\InterStepDelay"), c.text);
    }
    EXPECT_EQ(settings::read_setting_number("*\\Missing"), 0);
    EXPECT_EQ(settings::read_setting_text("*\\Missing"), "");
    settings::write_setting_text("*\\Logfile", "C:\\logs\\run.txt");
    // The second argument limits the length, so 7 keeps C:\logs out of C:\logs\run.txt.
    EXPECT_EQ(settings::read_setting_text("*\\Logfile", 7), "C:\\logs");
  }
}

TEST_F(SettingsTest, DeleteAndExistsInBothStores) {
  for (bool file : {false, true}) {
    SCOPED_TRACE(file ? "settings file" : "registry");
    if (file)
      use_file();
    else
      use_registry();
    settings::write_setting_number("*\\InterStepDelay-0", 250);
    settings::write_setting_number("*\\InterStepDelay-1", 100);
    EXPECT_TRUE(settings::setting_exists("SOFTWARE\\Zelko\\InterStepDelay-0"));
    settings::delete_setting("SOFTWARE\\Zelko\\InterStepDelay-0");
    EXPECT_FALSE(settings::setting_exists("*\\InterStepDelay-0"));
    EXPECT_EQ(settings::read_setting_number("*\\InterStepDelay-0"), 0);
    EXPECT_EQ(settings::read_setting_number("*\\InterStepDelay-1"), 100);

    settings::write_setting_number("*\\Report\\stats_active", 0);
    EXPECT_TRUE(settings::setting_exists("*\\Report\\stats_active"));  // "0" is not empty
    // A name ending in a backslash names the whole Report section, which exists as long as any
    // value in it does.
    EXPECT_TRUE(settings::setting_exists("*\\Report\\"));
    // Deleting the section removes every value in it but leaves settings outside it, such as
    // InterStepDelay-1, in place.
    settings::delete_setting("*\\Report\\");
    EXPECT_FALSE(settings::setting_exists("*\\Report\\"));
    EXPECT_FALSE(settings::setting_exists("*\\Report\\stats_active"));
    EXPECT_EQ(settings::read_setting_number("*\\InterStepDelay-1"), 100);
  }
}

TEST_F(SettingsTest, RegistryDeleteTakesTheValueAndTheKeyOfTheSameName) {
  use_registry();
  settings::write_setting_text("*\\FileOpenFromExternal_1", "a.zks");
  settings::write_setting_text("*\\FileOpenFromExternal_1\\Below", "b");
  // The trailing-backslash check below confirms that the subkey holding Below is gone along with
  // the value.
  settings::delete_setting("SOFTWARE\\Zelko\\FileOpenFromExternal_1");
  EXPECT_EQ(registry::test("*\\FileOpenFromExternal_1"), 0u);
  EXPECT_EQ(registry::test("*\\FileOpenFromExternal_1\\"), 0u);
}

TEST_F(SettingsTest, UnreadableRegistryReadsAsAbsent) {
  use_registry();
  settings::write_setting_number("*\\LogLevel", 2);
  // Each injected fault fails only the next settings call: that read gives 0 or empty. Once the
  // three faults are used up, the final read sees 2 again.
  platform::registry::inject_fault(platform::registry::Fault::kOpen);
  EXPECT_EQ(settings::read_setting_number("*\\LogLevel"), 0);
  platform::registry::inject_fault(platform::registry::Fault::kQuery);
  EXPECT_EQ(settings::read_setting_text("*\\LogLevel"), "");
  platform::registry::inject_fault(platform::registry::Fault::kOpen);
  EXPECT_FALSE(settings::setting_exists("*\\LogLevel"));
  EXPECT_EQ(settings::read_setting_number("*\\LogLevel"), 2);
}

}  // namespace
