// Expansion of step parameters (variables, built-in tokens, registers, formulas, byte
// escapes) and the hand-over of step results to their output destinations.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/clock.h"

namespace vars {

// Expands a stored parameter for the given running document (0-7; above 7 disables the
// stages that need a document) and 0-based step index. flags: the expansion flag bits.
// The result may hold NUL bytes after byte escapes; its size is the decoded length.
std::string ExpandText(std::string_view text, int document, int step_index, uint32_t flags = 0);

// Expansion flag bits.
inline constexpr uint32_t kNoExpansion = 1;
inline constexpr uint32_t kKeepHexEscapes = 2;
inline constexpr uint32_t kSkipBuiltins = 4;

// The longest text an expansion yields: a result that would grow past it (a variable whose
// value refers to itself many times over, a flood of tokens) is cut here.
inline constexpr size_t kMaxExpansion = size_t(64) << 20;

// Nested expansion (output names, bracket indexes): expands text and cuts the result to
// capacity - 1 characters. Safe to call while a caller still holds an earlier result.
std::string ExpandInto(std::string_view text, int document, int step_index, size_t capacity);

// What the expansion takes from parts that may be absent or that tests replace. Members left
// null keep their defaults: the system clock, the control-flow loop counters, the built-in
// text cipher and no Windows constant names.
struct ExpansionServices {
  platform::clock::LocalTime (*local_time)() = nullptr;
  // The counter of the innermost active loop of a document; false when none is active.
  bool (*loop_counter)(int document, float* counter) = nullptr;
  // Deciphers a stored text with a key (the login password).
  std::string (*decipher)(std::string_view text, std::string_view key) = nullptr;
  // Replaces the Windows constant names in a text by their numbers, in place.
  void (*substitute_constants)(std::string& text) = nullptr;
};
void SetExpansionServices(const ExpansionServices& services);

// The button or command that ended the most recent message, prompt or dialog: its number and
// name, offered as "{command_id}" and "{command}".
void set_last_command(int id, std::string_view name);

// Stores a step's result where the step's output fields say. Returns 1, or -1 when the
// destination asked to stop the run (Cancel in a message destination).
int SaveStepOutput(int document, int step_index, std::string_view value);

}  // namespace vars
