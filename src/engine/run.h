// The run engine's shared state and services: the handler results, the step error text, the
// next-step override and the stop flag.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>

namespace engine {

inline constexpr int kSuccess = 1;
inline constexpr int kFailure = 0;
inline constexpr int kStop = -1;

// The reason of the failing step (cut at 4095 bytes). Handlers set it when they return 0.
void set_step_error(std::string_view reason);
std::string step_error();
void clear_step_error();

// Next-step override: -1 before each step; a handler that wants the run to continue elsewhere
// stores the 0-based index of the next step.
void set_next_step(int32_t index);
int32_t next_step();

// Stop flag: set by a stop request, tested by the step loop and by waiting handlers.
bool stop_requested();
void request_stop();

}  // namespace engine
