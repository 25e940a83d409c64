// Pieces of the step output that the system family's actions share with SaveStepOutput
// (declared in vars/expand.h).
#pragma once

#include <string>
#include <string_view>

namespace vars {

// The environment-variable name an output name gives: every "%" removed, at most 254
// characters.
std::string environment_name(std::string_view output_name);

// Set Environment Variable's rule: a non-empty value is set in the process environment and
// stored under the system's and the user's "Environment" keys; an empty value removes the
// variable from all three places. Then the change is announced to all top-level windows.
// False with the reason when the process environment refused it (nothing else is changed).
bool set_environment(std::string_view name, std::string_view value, std::string* error);

// A value as boxes and the output pane show it: up to its first NUL, and when longer than
// 487 characters, the first 487 followed by "  <<< DATA TRUNCATED >>>" (and CR LF when
// asked).
std::string shown_truncated(std::string_view value, bool line_end);

// Adds a line to the output pane of a running studio, when there is one.
void add_output_pane_line(std::string_view line);

}  // namespace vars
