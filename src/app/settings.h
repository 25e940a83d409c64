// The program's settings. A setting is named "*\Name", "SOFTWARE\Zelko\Name" or
// "HKEY_CURRENT_USER\SOFTWARE\Zelko\Name" (the three name the same setting); it lives in the
// current user's registry, or in the settings file beside the executable when that exists.
// Absent settings read as 0 or as the empty text; failed writes are not reported.
//
// Names are plain texts: callers that need a number in a name build it themselves
// ("*\\InterStepDelay-" + slot); a name is never used as a format.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace settings {

int32_t read_setting_number(std::string_view name);
// The text cut to max_length characters.
std::string read_setting_text(std::string_view name, size_t max_length = 4095);
void write_setting_number(std::string_view name, int32_t value);
void write_setting_text(std::string_view name, std::string_view value);
void delete_setting(std::string_view name);
bool setting_exists(std::string_view name);

// Start-up configuration (set once by the program's start-up).
struct Config {
  std::string settings_file;      // the ".ini" beside the executable
  bool use_settings_file = false; // that file exists and is larger than 10 bytes
  std::string user_registry_key;  // replaces the product word in registry paths when set
};
Config& config();

}  // namespace settings
