// What every action handler is given: the step it runs and the services that all handlers
// share — its fields expanded just before use, tests of its option words and action name, the
// failure with a reason, the hand-over of its result to the step's output, and the run's
// current window.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "script/step.h"

namespace engine {

struct StepCall {
  int slot = 0;        // the document slot
  int index = 0;       // 0-based step index
  bool on_ui = false;  // the call runs on the user-interface thread
  const script::Step& step;

  // Option words and action-name words are case-insensitive substrings.
  bool has(std::string_view word) const;
  bool named(std::string_view word) const;

  // A field with its variables, tokens and formulas expanded (vars::ExpandText flags).
  std::string expand(std::string_view field, uint32_t flags = 0) const;
  std::string text() const { return expand(step.text); }
  // <value1> .. <value8>, expanded.
  std::string value(int number) const;

  // Fails the step: the reason goes to the step error text; returns run::kFailure.
  int fail(std::string_view reason) const;
  // Hands a result to the step's output destination: run::kSuccess, or run::kStop when the
  // destination asked to stop the run (Cancel in a message destination).
  int save(std::string_view result) const;

  // The run's current window (0 when none) and a new one.
  uintptr_t window() const;
  void set_window(uintptr_t window) const;
};

// Fails a step: the reason goes to the step error text; returns run::kFailure.
int fail(std::string_view reason);

// A family's handler, or one action's.
using Handler = int (*)(const StepCall& call);

// Runs the handler for this step on the user-interface thread (for work that needs a window
// of the program's own), the run thread waiting until it has run; on_ui is set there.
int on_ui_thread(const StepCall& call, Handler handler);

// The answer of every action whose work is not part of the program yet: the step fails with
// "'<action>' is not available yet", so that no script mistakes it for work done.
int not_available_yet(const StepCall& call);

}  // namespace engine

namespace engine {

// One row of a family's table from action name to handler: a step whose action name contains
// the word (any case) goes to the handler; the first row that matches wins, so each table is
// written in the order its words must be tested.
struct ActionRow {
  std::string_view word;
  Handler handler;
};

// The row of a handler table that a step's action picked, as kept with the step; -1 when the
// table has no row for it, -2 when nothing is kept for this table and this action text.
int32_t remembered_row(const script::Step& step, const void* table);
void remember_row(const script::Step& step, const void* table, int32_t row);

// The handler of the first row whose word the step's action name contains, else otherwise.
int dispatch_by_name(const StepCall& call, std::span<const ActionRow> table, Handler otherwise);

}  // namespace engine
