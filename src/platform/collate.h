// Locale-ordered text comparison, as the system sorts words for the user: case-sensitive
// (lower case before upper case when the letters are otherwise equal) or without regard to
// case. Texts end at their first NUL.
#pragma once

#include <string_view>

namespace platform::collate {

// Negative, 0 or positive as a sorts before, with or after b.
int compare(std::string_view a, std::string_view b);
int compare_nocase(std::string_view a, std::string_view b);

}  // namespace platform::collate
