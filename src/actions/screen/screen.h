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
// kUnavailable (with the reason in the step error text) where the screen cannot be searched.
Search search_screen_for_step(const engine::StepCall& call, ScreenMatch* match);

// The pixel condition of the IF steps: whether the screen pixel at (x, y) has the colour the
// colour text names. kUnavailable, with the reason in the step error text, where the screen
// cannot be read.
Search pixel_equals(const engine::StepCall& call, int x, int y, std::string_view colour_text);

}  // namespace actions::screen
