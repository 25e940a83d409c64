// Looking at the screen: the pixel and image search that a step describes, and the pixel
// test of the IF conditions. Used by the window, mouse and wait families and by the IF steps.
#pragma once

#include <cstdint>
#include <string_view>

#include "engine/step_call.h"

namespace actions::screen {

// The pixel or image search that a step describes (its text, options and values): the
// match's top-left corner and size.
struct ScreenMatch {
  int32_t x = 0, y = 0, width = 0, height = 0;
};
enum class Search { kFound, kNotFound, kUnavailable };

// The search of a step:
//  - the rectangle from <value2> and <value3> (inside the current or foreground window with
//    "Active" or "ScanLastWin"), the tolerance from <value1>, the percentage from <value4>;
//  - a single-pixel test when the rectangle is one point (not 0,0) with tolerance 0 and 100 %:
//    the screen pixel there against <text>'s colour (the match is that point, 1 x 1);
//  - action name with "Pixel": the first pixel of <text>'s colour;
//  - otherwise the pictures <text> names (";" between them, the first found wins): colour
//    patterns, or files found through the file search order and the step's embedded files.
// kNotFound when nothing is found, also when a picture file does not exist (the step error
// then says "Unable to open file '…'"). kUnavailable, with the reason in the step error text,
// where the screen cannot be read at all.
Search search_screen_for_step(const engine::StepCall& call, ScreenMatch* match);

// The pixel condition of the IF steps: whether the screen pixel at (x, y) has the colour the
// colour text names; logs "    <the pixel's colour> = <colour text>". kUnavailable, with the
// reason in the step error text, where the screen cannot be read.
Search pixel_equals(const engine::StepCall& call, int x, int y, std::string_view colour_text);

}  // namespace actions::screen
