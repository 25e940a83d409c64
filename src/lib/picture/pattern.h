// Inline colour patterns: a small square picture written in the step itself, as a list of
// colours such as "F00*12,0F0,00F".
#pragma once

#include <string_view>

#include "lib/picture/picture.h"

namespace picture {

// A source is a pattern when its fourth character is "," or it holds a "*", and it holds
// neither "." nor "\" (which would make it a file name).
bool is_colour_pattern(std::string_view source);

// Reads a pattern: comma-separated entries of three hexadecimal digits R, G, B, each the high
// half of its channel (F is 0xF0); "*n" after an entry repeats it n times. The square's side is
// the integer square root of (entries + 1), at most 64; the entries fill it row by row and
// pixels left over are black. Blank entries are skipped; a non-hexadecimal digit reads as 0.
// With no entries the picture is empty.
Picture parse_colour_pattern(std::string_view source);

}  // namespace picture
