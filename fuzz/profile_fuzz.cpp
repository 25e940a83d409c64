// Reads and changes INI (profile) files of arbitrary bytes: keys and sections are looked up,
// written and deleted, and what was written reads back.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/fs.h"
#include "platform/profile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string file = platform::fs::temp_folder() + "zelko-profile-fuzz-" + std::to_string(::getpid()) + ".ini";
  std::string_view text(reinterpret_cast<const char*>(data), size);
  if (!platform::fs::write_file(file, text)) return 0;
  namespace profile = platform::profile;
  // Names taken from the input itself, so that they meet its sections and keys.
  std::string section(text.substr(0, std::min<size_t>(8, size))), key(text.substr(size / 2, 6));
  // Characters that end or frame names in the file are replaced.
  auto tame = [](std::string& name) {
    for (char& c : name)
      if (std::string_view("\n\r\t []=;\0\"'", 11).find(c) != std::string_view::npos) c = '_';
  };
  tame(section);
  tame(key);
  profile::read_string(file, section, key, "none", 1 << 20);
  profile::section_keys(file, section);
  if (!section.empty() && !key.empty() && key.find_first_not_of('_') != std::string::npos &&
      profile::write_string(file, section, key, "value")) {
    if (profile::read_string(file, section, key) != "value") std::abort();
  }
  profile::delete_key(file, section, key);
  profile::delete_section(file, section);
  return 0;
}
