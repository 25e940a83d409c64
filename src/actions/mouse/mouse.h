// The mouse movements that other actions share, and the buttons a run left pressed.
#pragma once

#include <cstdint>

#include "engine/step_call.h"
#include "platform/input.h"

namespace actions::mouse {

// Moves the cursor to target: in 0, 8 or 20 steps of 25 ms by the distance, then exactly
// there. A coordinate of 9999 leaves the cursor where it is.
void move_cursor_animated(platform::input::Point target);
// Puts the cursor at the centre of the window's rectangle, in 20 steps of 25 ms when
// animate is set. False when the handle is not a window.
bool move_to_window_centre(uintptr_t window, bool animate);
// Presses (up = false) or lets go of a button as a step does: a button left down is let go
// at the end of the run.
void press_button(platform::input::Button button, bool up);
// Lets go of every mouse button that a step pressed and did not release; true when there
// was one.
bool release_mouse_buttons();
// Forgets the pressed buttons without touching them (a new run).
void forget_mouse_buttons();

// The mouse family: moving, clicking, dragging and scrolling, on points, windows and images.
int handle(const engine::StepCall& call);

}  // namespace actions::mouse
