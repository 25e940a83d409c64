// The coordinate evaluator: an "x,y" pair whose parts may be arithmetic ("100,200",
// "%x+10, %y*2"), for mouse, window and capture positions.
#pragma once

#include <cstdint>
#include <string_view>

namespace vars {

struct Coordinates {
  int32_t x = 0;
  int32_t y = 0;
};

// Expands the text for the running document and step, then reads it as ParseCoordinates does.
Coordinates EvaluateCoordinates(std::string_view text, int document, int step_index);

// The parts before and after the first ",". A part made only of digits, blanks, ".", "(",
// ")" and "*/+-" that holds an operator is computed as a formula and truncated; any other
// part gives its first integer (a "-" right before the digits makes it negative; 0 if none).
Coordinates ParseCoordinates(std::string_view expanded);

}  // namespace vars
