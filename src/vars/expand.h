// Expansion of step parameters (variables, built-in tokens, registers, formulas, byte
// escapes) and the hand-over of step results to their output destinations.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vars {

// Expands a stored parameter for the given running document (0-7; above 7 disables the
// stages that need a document) and 0-based step index. flags: the expansion flag bits.
// The result may hold NUL bytes after byte escapes; its size is the decoded length.
std::string ExpandText(std::string_view text, int document, int step_index, uint32_t flags = 0);

// Expansion flag bits.
inline constexpr uint32_t kNoExpansion = 1;
inline constexpr uint32_t kKeepHexEscapes = 2;
inline constexpr uint32_t kSkipBuiltins = 4;

// Nested expansion (output names, bracket indexes): expands text and cuts the result to
// capacity - 1 characters. Safe to call while a caller still holds an earlier result.
std::string ExpandInto(std::string_view text, int document, int step_index, size_t capacity);

// Stores a step's result where the step's output fields say. Returns 1, or -1 when the
// destination asked to stop the run (Cancel in a message destination).
int SaveStepOutput(int document, int step_index, std::string_view value);

}  // namespace vars
