// Placeholder until the settings store lands: every setting reads as 0 or empty.
#include "app/settings.h"

namespace settings {

int32_t read_setting_number(std::string_view) { return 0; }
std::string read_setting_text(std::string_view, size_t) { return {}; }
void write_setting_number(std::string_view, int32_t) {}
void write_setting_text(std::string_view, std::string_view) {}
void delete_setting(std::string_view) {}
bool setting_exists(std::string_view) { return false; }

Config& config() {
  static Config c;
  return c;
}

}  // namespace settings
