// The clipboard as text. Where there is no desktop clipboard the program keeps one of its own
// for the life of the process.
#pragma once

#include <string>
#include <string_view>

namespace platform::clipboard {

// False when the clipboard cannot be opened.
bool get_text(std::string* text);
bool set_text(std::string_view text);  // an empty text empties the clipboard
bool clear();

}  // namespace platform::clipboard
