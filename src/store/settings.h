// The program's settings. A setting is named "*\Name", "SOFTWARE\Zelko\Name" or
// "HKEY_CURRENT_USER\SOFTWARE\Zelko\Name" (the three name the same setting); it lives in the
// current user's registry, or in the settings file beside the executable when that exists.
// Absent settings read as 0 or as the empty text; failed writes are not reported.
//
// Registry: numbers are REG_DWORD values, texts REG_SZ; the name is a registry path
// (app/registry.h), so the user registry key applies. Settings file: section and key come
// from the name (file_entry); numbers are written as decimal text.
//
// Names are plain texts: callers that need a number in a name build it themselves
// ("*\\InterStepDelay-" + slot); a name is never used as a format.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace settings {

// A number setting; a text value gives its leading number.
int32_t read_setting_number(std::string_view name);
// The text cut to max_length characters (a number stored in the registry reads as its
// decimal text, as it does from the settings file).
std::string read_setting_text(std::string_view name, size_t max_length = 4095);
void write_setting_number(std::string_view name, int32_t value);
void write_setting_text(std::string_view name, std::string_view value);
// Registry: the value of that name and a key of the same name with everything below it.
// Settings file: the key, or the whole section when the name ends with a backslash.
void delete_setting(std::string_view name);
// Registry: the value exists. Settings file: the key has a non-empty text; for a name that
// ends with a backslash, the section has any key at all.
bool setting_exists(std::string_view name);

// Start-up configuration (set once by the program's start-up).
struct Config {
  std::string settings_file;      // the ".ini" beside the executable
  bool use_settings_file = false; // that file exists and is larger than 10 bytes
  std::string user_registry_key;  // replaces the product word in registry paths when set
};
Config& config();

// The settings file beside the executable: its path cut at the first ".exe" (any case),
// then ".ini"; at most 258 characters.
inline constexpr size_t kMaxSettingsPath = 258;
std::string settings_file_path(std::string_view exe_path);

// Computes config() from the executable's full path: the settings file path, whether it is in
// use, and the user registry key (section "Zelko Studio", key "UserRegistryKey", at most 63
// characters; the product word itself counts as no key).
const Config& configure(std::string_view exe_path);

// Where a setting lives in the settings file.
struct FileEntry {
  std::string section;
  std::string key;
};
FileEntry file_entry(std::string_view name);

}  // namespace settings
