// What the family's message, prompt and popup handlers share: the step's time limit, its
// title, the last-step test and the wait that a last-step popup asks of the run thread.
#pragma once

#include <cstdint>
#include <string>

#include "engine/step_call.h"

namespace actions::prompts {

// The step's <timeout> in milliseconds (0 when none or not positive). On the first try of
// the step a time limit is noted in the log.
uint32_t time_limit_ms(const engine::StepCall& call);
// The expanded <value1>, cut to the title width.
std::string title_of(const engine::StepCall& call);
bool is_last_step(const engine::StepCall& call);
// Asks the run thread to wait this long once the step's window work is done.
void linger_after_step(uint32_t ms);

}  // namespace actions::prompts

namespace actions::prompts::popups {

int screen_message(const engine::StepCall& call);
int balloon_popup(const engine::StepCall& call);
int tray_icon(const engine::StepCall& call);
int display_image(const engine::StepCall& call);
int status_popup(const engine::StepCall& call);  // also the progress bar popup

}  // namespace actions::prompts::popups
