// The script checker behind "zelkoc check": reads a script's text once, with the position of
// every element, and reports what the runner would stumble over — malformed markup, unknown
// elements and action names, blocks that do not pair up, jumps to labels that do not exist,
// formulas that cannot be read — each with its line and column.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace lint {

enum class Severity { kWarning, kError };

struct Finding {
  Severity severity = Severity::kError;
  int line = 0;    // 1-based
  int column = 0;  // 1-based, in bytes
  std::string message;
  std::string line_text;  // the whole line the finding points at, without its line end
};

// One step as the checker saw it.
struct CheckedStep {
  int number = 0;  // 1-based, in file order
  int line = 0;
  std::string action;
  int family = 0;  // 0 when the catalogue does not know the action
};

struct Report {
  std::vector<Finding> findings;  // in the order of the text
  std::vector<CheckedStep> steps;
  int errors() const;
  int warnings() const;
};

// Checks a script's text.
Report check_script(std::string_view text);

// Up to three known action names nearest to a misspelt one, the nearest first; empty when none
// is near.
std::vector<std::string> nearest_actions(std::string_view name);

// "file:line:column: error: message", then the line's text and a caret under the column.
std::string format_finding(std::string_view file, const Finding& f);
// The findings as a JSON array of objects with file, line, column, severity, message and text.
std::string findings_json(std::string_view file, const Report& report);

}  // namespace lint
