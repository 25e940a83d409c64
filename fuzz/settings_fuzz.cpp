// The settings file beside the runner, of arbitrary bytes: the runner's configuration is
// worked out from it, and every setting of the file is looked up.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/fs.h"
#include "store/settings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string exe =
      platform::fs::temp_folder() + "zelko-settings-fuzz-" + std::to_string(::getpid()) + ".exe";
  std::string_view text(reinterpret_cast<const char*>(data), size);
  std::string ini = settings::settings_file_path(exe);
  if (ini.size() > settings::kMaxSettingsPath) std::abort();
  if (!platform::fs::write_file(ini, text)) return 0;
  const settings::Config& config = settings::configure(exe);
  if (config.settings_file != ini) std::abort();
  if (config.user_registry_key.size() > 63) std::abort();
  for (std::string_view name : {"LogLevel", "Logfile", "DefaultReturnCode", "Unattended", "MaskColor"}) {
    settings::FileEntry entry = settings::file_entry(name);
    settings::read_setting_text(name, 4095);
    settings::read_setting_number(name);
    (void)entry;
  }
  // Names from the input itself meet its own sections and keys.
  settings::read_setting_text(text.substr(0, 40));
  settings::settings_file_path(text);
  platform::fs::remove_file(ini);
  settings::configure("");
  return 0;
}
