/*
 * Plays wave files and tones. play_file takes PlaySound from WINMM.DLL, looked up once and kept
 * for the process, and either waits for the sound to end or returns at once. beep goes straight to
 * the system tone, and is_wave_file checks only the file's leading tags.
 */
#include "platform/sound.h"

#include <cstdio>
#include <cstring>

#include <windows.h>
#include <mmsystem.h>

namespace platform::sound {

namespace {

using PlaySoundFunction = BOOL(WINAPI*)(LPCSTR, HMODULE, DWORD);

// The sound library is loaded on first use and stays loaded: a sound started without waiting
// still plays from it after the call has returned.
PlaySoundFunction play_sound_function() {
  static PlaySoundFunction found = [] {
    HMODULE winmm = LoadLibraryA("WINMM.DLL");
    if (!winmm) return PlaySoundFunction(nullptr);
    FARPROC proc = GetProcAddress(winmm, "PlaySound");
    // The plain name is tried first, then the narrow one.
    if (!proc) proc = GetProcAddress(winmm, "PlaySoundA");
    return reinterpret_cast<PlaySoundFunction>(reinterpret_cast<void*>(proc));
  }();
  return found;
}

}  // namespace

bool is_wave_file(const std::string& path) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return false;
  char head[12] = {};
  const size_t got = std::fread(head, 1, sizeof head, file);
  std::fclose(file);
  // Bytes 0–3 must read RIFF and 8–11 WAVE; the size field between is not checked, and a file
  // under twelve bytes fails.
  return got == sizeof head && std::memcmp(head, "RIFF", 4) == 0 && std::memcmp(head + 8, "WAVE", 4) == 0;
}

bool available() { return true; }

bool play_file(const std::string& path, bool wait, std::string* error) {
  PlaySoundFunction play = play_sound_function();
  if (!play) {
    *error = "Unable to load PlaySound from WINMM.DLL";
    return false;
  }
  const DWORD flags = SND_FILENAME | SND_NODEFAULT | (wait ? SND_SYNC : SND_ASYNC);
  if (play(path.c_str(), nullptr, flags)) return true;
  *error = "The sound could not be played";
  return false;
}

bool beep(uint32_t hertz, uint32_t ms, std::string* error) {
  if (Beep(hertz, ms)) return true;
  *error = "The tone could not be played";
  return false;
}

}  // namespace platform::sound
