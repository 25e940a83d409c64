// The process environment and the announcement of environment changes to other programs.
#pragma once

#include <string>
#include <string_view>

namespace platform::environment {

// Sets the variable in this process's environment; an empty value removes it. False with the
// system's reason when the name is refused.
bool set_variable(std::string_view name, std::string_view value, std::string* error);
// The value; false when the variable is not set.
bool get_variable(std::string_view name, std::string* value);

// Tells all top-level windows that the environment settings changed (Windows: the
// WM_WININICHANGE broadcast with the text "Environment", abort-if-hung, 5000 ms). Nothing to
// tell elsewhere.
void announce_change();

}  // namespace platform::environment
