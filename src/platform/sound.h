// Sounds: wave files and tones through the system's sound player.
//
// Where there is no sound player (the Linux build), available() is false and the functions
// fail with a reason that says so.
#pragma once

#include <cstdint>
#include <string>

namespace platform::sound {

bool available();

// Whether the file starts as a wave file does ("RIFF", a size, "WAVE"): the only kind the
// player takes.
bool is_wave_file(const std::string& path);

// Plays a wave file (never the system's default sound in its place). wait: return when it
// has played; otherwise return at once while it plays. False with the reason when the system
// refuses.
bool play_file(const std::string& path, bool wait, std::string* error);

// A tone of hertz for ms milliseconds; returns when it has played.
bool beep(uint32_t hertz, uint32_t ms, std::string* error);

}  // namespace platform::sound
