// The program's command line: switches, switch values and the %name=value variables, plus
// the names start-up derives from the executable's path. Portable: no system calls here.
//
// Switches match case-insensitively as whole words: the line is padded with one blank at
// each end and searched for " switch "; when that fails, the search is repeated with the
// switch's leading "-" written as "/" (and "/" as "-").
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace app::cmdline {

bool has_switch(std::string_view line, std::string_view name);
// The text after the switch, after at most 256 blanks: up to the next quote of either kind
// when it starts with a quote, else up to the next blank. Empty when the switch is absent.
std::string switch_value(std::string_view line, std::string_view name);

// "-c " anywhere in the line (case-insensitive).
bool has_console_switch(std::string_view line);
// "-?" after a blank (the start of the line counts as one).
bool has_help_switch(std::string_view line);

// The 0-based start step from "-S n": n - 1, or 0 when the switch is absent or its value
// holds no number. 0 or a negative n gives an index before the first step.
int start_step(std::string_view line);

inline constexpr size_t kMaxVariableName = 62;
struct Variable {
  std::string name;
  std::string value;
};
// The %name=value fields of the line, in order.
std::vector<Variable> variables(std::string_view line);

// The name of the single-instance mutex: the executable's path with every backslash made
// an underscore.
std::string instance_name(std::string_view exe_path);

}  // namespace app::cmdline
