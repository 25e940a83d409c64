// The display's settings: video memory and refresh rate, the display mode, and whether the
// screen saver may start.
//
// Where there is no desktop (the Linux build), available() is false and every function
// fails with a reason that says so.
#pragma once

#include <cstdint>
#include <string>

namespace platform::display {

// True where there is a display whose settings can be read and changed.
bool available();

// The local video memory the display driver reports, in bytes (DirectDraw, loaded at run
// time). False with the reason.
bool video_memory(uint32_t* bytes, std::string* error);
// The monitor's refresh rate in Hz. False with the reason.
bool refresh_rate(uint32_t* hertz, std::string* error);

// A display mode; a field of 0 keeps the current value.
struct Mode {
  uint32_t width = 0, height = 0, bits = 0, frequency = 0;
};
enum class ModeChange {
  kDone,           // the display shows the mode now, and keeps it
  kRestartNeeded,  // stored; the computer must restart before it shows
  kRefused,        // nothing changed; error says why
};
// Tests the mode first and sets it (stored for later sessions too) only when the test passes,
// so that a mode the screen cannot show leaves the display as it was.
ModeChange change_mode(const Mode& mode, std::string* error);

// Tells the system whether the screen saver may start.
bool set_screen_saver_active(bool active, std::string* error);

}  // namespace platform::display
