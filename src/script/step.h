// The step record and the document table that holds scripts in memory.
//
// A step's text fields are views into storage owned by its document: the reader keeps its
// working copy of the script and points the fields into it, and any field changed after
// reading is copied into the document's arena. Fields are read-only for the run; the engine
// writes only run_result and run_count.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/widths.h"

namespace script {

// Run results of a step.
enum RunResult : uint8_t {
  kNotRun = 0,      // not run or skipped
  kRunning = 1,     // running, failed or stopped
  kSucceeded = 2,
  kHandled = 3,     // failed and handled by its failure mode
  kIgnored = 4,     // failure ignored, or condition false
};

// Status flag bits.
inline constexpr uint32_t kDisabled = 1;
inline constexpr uint32_t kBreakpoint = 2;
inline constexpr int kValueFields = 8;  // <value1> .. <value8>

struct Step {
  std::string_view action;          // width::kAction
  int32_t family = 0;               // 1..16, 0 when the catalogue does not know the name
  int32_t icon = 0;
  bool has_output = false;
  bool has_failure_mode = false;
  uint32_t status = 0;
  int32_t indents = 0;
  int32_t line = 0;                 // the line of its "<step>" tag in the script file, 1-based
  std::string_view text;            // unbounded ("<recording>" replaces "<text>")
  std::string_view comment;         // unbounded
  std::string_view options;         // width::kOptions
  std::string_view timeout;         // width::kTimeout
  std::string_view data;            // width::kData
  std::string_view value[kValueFields];  // width::kValue each
  std::string_view custom;          // width::kCustom
  std::string_view output;          // output kind, width::kOutputKind
  std::string_view output_target;   // width::kOutputTarget
  std::string_view onfail;          // failure mode, width::kFailureMode
  std::string_view onfail_target;   // width::kFailureTarget
  int32_t onfail_image = 0;
  int32_t onfail_log = 0;
  int32_t embedded[8] = {};
  uint8_t run_result = kNotRun;
  int32_t run_count = 0;
  // Which row of a handler table the action picked last (the engine's memo, kept with the
  // action text it was found for: a changed action is a new text and is looked up again).
  mutable const void* route_table = nullptr;
  mutable const char* route_action = nullptr;
  mutable size_t route_size = 0;
  mutable int32_t route_row = -1;
};

// Stable storage for texts: a view returned by keep() stays valid until the arena dies.
class TextArena {
 public:
  std::string_view keep(std::string_view text);
  // Takes a whole buffer over without copying; views into it stay valid.
  std::string_view adopt(std::string&& buffer);
  void clear();

 private:
  std::deque<std::string> blocks_;
  size_t room_ = 0;  // free bytes at the end of the last small block
};

struct Document {
  std::string path;        // width::kPath; empty or "Untitled" without a file
  std::vector<Step> steps;
  int32_t run_repeats = 0;
  int32_t inter_step_delay = 0;
  std::string prolog;      // width::kProlog
  TextArena arena;

  int32_t step_count() const { return int32_t(steps.size()); }
  // Sets a step field to a copy of text cut at width.
  void set(std::string_view& field, std::string_view text, size_t width);
  void set(std::string_view& field, std::string_view text) { set(field, text, std::string_view::npos); }
};

}  // namespace script
