// The settings store: the registry of the current user, or the settings file beside the
// executable when that is in use.
#include "store/settings.h"

#include "store/registry.h"
#include "base/str.h"
#include "base/widths.h"
#include "platform/fs.h"
#include "platform/profile.h"

namespace settings {

namespace {

// Limit on the length of the user registry key that configure reads from the settings file.
constexpr size_t kMaxUserRegistryKey = 63;
// configure uses the settings file only when it holds at least this many bytes, so a file of 10
// bytes or fewer leaves settings in the registry.
constexpr size_t kMinSettingsFileSize = 11;
constexpr std::string_view kProductWord = "Zelko";
// Section used by file_entry for any name that contains none of the prefixes in kSections.
constexpr std::string_view kDefaultSection = "Zelko";

// The name forms, in the order their prefixes are removed.
constexpr std::string_view kNamePrefixes[] = {
    "HKEY_CURRENT_USER\\SOFTWARE\\Zelko\\", "SOFTWARE\\Zelko\\", "*\\", "*",
};

// Pairs a name fragment with the settings-file section it selects; file_entry removes the fragment
// from the key.
struct SectionPrefix {
  std::string_view prefix;
  std::string_view section;
};
// Tested in this order; the first one the name contains gives the section.
constexpr SectionPrefix kSections[] = {
    {"Palettes\\Actions\\", "Palettes"}, {"Palettes\\MainList\\", "Palettes"},
    {"Palettes\\Output\\", "Palettes"},  {"Palettes\\Properties\\", "Palettes"},
    {"Palettes\\Variables\\", "Palettes"}, {"Palettes\\", "Palettes"},
    {"Accelerators\\", "Accelerators"},  {"Colors\\", "Colors"},
    {"Compile\\", "Compile"},            {"Favorites\\", "Favorites"},
    {"Report\\", "Report"},
};

bool in_file() { return config().use_settings_file; }

const std::string& file() { return config().settings_file; }

// A trailing backslash marks a name as a whole section, which delete_setting and setting_exists
// treat as a section rather than a key.
bool names_section(std::string_view name) { return !name.empty() && name.back() == '\\'; }

// The empty default means an absent key reads as the empty text, which read_setting_number then
// turns into its leading number.
std::string file_text(std::string_view name, size_t max_length) {
  FileEntry e = file_entry(name);
  return platform::profile::read_string(file(), e.section, e.key, "", max_length);
}

}  // namespace

// Example: "*\Palettes\Output\Width" loses "*\" to give key "Palettes\Output\Width", then matches
// "Palettes\Output\" before the bare "Palettes\", giving section "Palettes" and key "Width".
// "*\FailStep" matches no section and gives section "Zelko" with key "FailStep". The prefixes are
// removed everywhere in the key, in any case. The section test looks at the original name.
FileEntry file_entry(std::string_view name) {
  std::string key(name);
  for (std::string_view prefix : kNamePrefixes) str::ireplace_all(key, prefix, "");
  for (const SectionPrefix& s : kSections) {
    if (!str::icontains(name, s.prefix)) continue;
    str::ireplace_first(key, s.prefix, "");
    return {std::string(s.section), key};
  }
  return {std::string(kDefaultSection), key};
}

int32_t read_setting_number(std::string_view name) {
  // The settings file stores numbers as decimal text, so the number is read back as the leading
  // number of that text.
  if (in_file()) return str::leading_number(file_text(name, width::kSettingText));
  return registry::read_number(name);
}

std::string read_setting_text(std::string_view name, size_t max_length) {
  if (in_file()) return file_text(name, max_length);
  return registry::read_text(name, max_length);
}

void write_setting_number(std::string_view name, int32_t value) {
  if (!in_file()) {
    registry::write_number(name, value);
    return;
  }
  FileEntry e = file_entry(name);
  platform::profile::write_string(file(), e.section, e.key, str::num(value));
}

void write_setting_text(std::string_view name, std::string_view value) {
  if (!in_file()) {
    registry::write_text(name, value);
    return;
  }
  FileEntry e = file_entry(name);
  platform::profile::write_string(file(), e.section, e.key, value);
}

void delete_setting(std::string_view name) {
  if (!in_file()) {
    // Both calls run, so a name that is both a value and a key loses both.
    registry::remove(name);
    registry::remove_key(name);
    return;
  }
  FileEntry e = file_entry(name);
  // For a name such as "*\Colors\", the whole "Colors" section goes rather than a single key.
  if (names_section(name))
    platform::profile::delete_section(file(), e.section);
  else
    platform::profile::delete_key(file(), e.section, e.key);
}

bool setting_exists(std::string_view name) {
  // Only a non-zero result from registry::test counts as present.
  if (!in_file()) return registry::test(name) != 0;
  FileEntry e = file_entry(name);
  if (names_section(name)) return !platform::profile::section_keys(file(), e.section).empty();
  return !file_text(name, width::kSettingText).empty();
}

Config& config() {
  // Built on first use as a function-local static and shared by every caller; configure fills it.
  static Config c;
  return c;
}

std::string settings_file_path(std::string_view exe_path) {
  // Example: "C:\Tools\Zelko.EXE" gives "C:\Tools\Zelko.ini". The first ".exe" in any case wins,
  // even inside a folder name, and a path without one simply gains ".ini".
  size_t dot = str::ifind(exe_path, ".exe");
  std::string path(exe_path.substr(0, dot == std::string_view::npos ? exe_path.size() : dot));
  path += ".ini";
  // The cut comes after ".ini" is appended, so an over-long path can lose part or all of the
  // extension.
  if (path.size() > kMaxSettingsPath) path.resize(kMaxSettingsPath);
  return path;
}

const Config& configure(std::string_view exe_path) {
  Config& c = config();
  c.settings_file = settings_file_path(exe_path);
  c.use_settings_file = platform::fs::file_size(c.settings_file) >= int64_t(kMinSettingsFileSize);
  // Cleared before the existence check, so a missing settings file always leaves no user registry
  // key, even on a second call.
  c.user_registry_key.clear();
  if (!platform::fs::exists(c.settings_file)) return c;
  std::string key = platform::profile::read_string(c.settings_file, "Zelko Studio", "UserRegistryKey",
                                                   "", kMaxUserRegistryKey);
  // A key spelled like the product word, in any case, is treated as no key at all.
  if (!str::iequals(key, kProductWord)) c.user_registry_key = key;
  return c;
}

}  // namespace settings
