// No sound player here.
#include "platform/sound.h"
#include "platform/posix/os_path.h"

#include <cstdio>
#include <cstring>

namespace platform::sound {

// True only when the file opens and its first 12 bytes hold "RIFF" at offset 0 and "WAVE" at
// offset 8. A shorter or unreadable file gives false.
bool is_wave_file(const std::string& path) {
  std::FILE* file = std::fopen(platform::fs::os_path(path).c_str(), "rb");
  if (!file) return false;
  char head[12] = {};
  const size_t got = std::fread(head, 1, sizeof head, file);
  std::fclose(file);
  return got == sizeof head && std::memcmp(head, "RIFF", 4) == 0 && std::memcmp(head + 8, "WAVE", 4) == 0;
}

bool available() { return false; }

// The error is written without a null check, so it must point at a string.
bool play_file(const std::string&, bool, std::string* error) {
  *error = "Sounds cannot be played on this platform";
  return false;
}

bool beep(uint32_t, uint32_t, std::string* error) {
  *error = "Tones cannot be played on this platform";
  return false;
}

}  // namespace platform::sound
