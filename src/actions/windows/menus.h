// The menu actions' reading of their texts: menu paths, the keys of the keyboard method,
// system-menu words and popup-menu lines. OS-independent.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/window.h"

namespace actions::windows {

// "&File, &Open" as the menu search reads it: ", ", ",", "; " and " ;" become ";", and
// everything from the first tab is cut (at most 259 characters).
std::string menu_path(std::string_view text);

// Depth first over a menu bar (at most 16 levels): the first command item whose text or path
// ("File;Open", texts cut at a tab and at "...") begins with the wanted path, compared
// without regard to case, with or without "&". False when none does.
bool find_menu_command(const std::vector<platform::window::MenuItem>& bar, std::string_view wanted, uint32_t* id);

// The keys of the keyboard method, one a level: the character after "&" (else the first),
// upper-cased; the first is pressed with Alt held.
std::vector<int> menu_keys(std::string_view path);

// The system command that a system-menu text names ("max", "min", "restore", "move", "close",
// "size", tested in that order without regard to case and "&"); 0 when none.
uint32_t system_menu_command(std::string_view text);

// The popup menu's items: each line that is not empty and does not begin with "-" or "_",
// without its leading blanks, with the id 2024 + its line index; other lines are separators.
inline constexpr uint32_t kFirstPopupId = 2024;
std::vector<platform::window::PopupItem> popup_items(std::string_view text);
// The line that a chosen id stands for (without CR and LF); empty when there is none.
std::string popup_line(std::string_view text, uint32_t id);

}  // namespace actions::windows
