// Pictures of the screen.
#pragma once

#include <string>

namespace platform::screen {

// Saves the whole screen as a bitmap file (replacing the file): the 14-byte file header, the
// 40-byte bitmap information header for the display's depth (24 or 32 bits a pixel) and the
// pixel rows. False with the reason when there is no screen or the file cannot be written.
bool save_screen_bmp(const std::string& path, std::string* error);

}  // namespace platform::screen
