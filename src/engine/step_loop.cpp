// The step loop of the run thread.
#include "run/shell.h"
#include "base/str.h"
#include "engine/dispatch.h"
#include "engine/step_loop.h"
#include "engine/failure.h"
#include "run/log.h"
#include "run/step_log.h"
#include "run/run.h"
#include "platform/clock.h"
#include "platform/thread.h"
#include "script/documents.h"

namespace engine {

namespace {

constexpr int kWaitFamily = 7;

// Waits run with the whole process at idle priority, so that polling costs the desktop nothing.
int call_handler(const script::Step& s, int document, int index) {
  if (s.family != kWaitFamily) return dispatch_step(document, index, s);
  uint32_t saved = platform::thread::process_priority();
  platform::thread::set_process_priority(platform::thread::kIdlePriority);
  int result = dispatch_step(document, index, s);
  platform::thread::set_process_priority(saved);
  return result;
}

std::string numbered(std::string_view start, int number, std::string_view rest) {
  return str::cat({start, str::num(number), rest});
}

void log_stopping(int index, bool by_handler) {
  std::string line = str::cat({"Stopping run at [STEP ", str::num(index + 1), "]  Flags: ",
                               by_handler ? "1" : "0", "/", str::num(run::stop_key()), "/",
                               run::stop_requested() ? "1" : "0"});
  run::log_line(line);
  shell::set_status(1, line, true);
}

}  // namespace

RunOutcome run_steps(int document, int start) {
  script::Document& doc = script::document(document);
  RunOutcome out;
  int i = start;
  while (i >= 0 && i < doc.step_count()) {
    script::Step& s = doc.steps[size_t(i)];
    if (s.family < 1 || s.family > 16) {
      run::log_line(str::cat({"Invalid next step in File ", str::num(document + 1), " at [STEP ",
                         str::num(i + 1), "]!  Discontinuing Execution"}));
      run::note_run_outcome(run::kExitUnknownAction);
      break;
    }
    if (s.status & script::kDisabled) {
      s.run_result = script::kNotRun;
      if (run::log_level() >= 2) run::log_line(str::cat({"[STEP ", str::num(i + 1), "]: (SKIPPED) \"", s.action, "\""}));
      ++i;
      continue;
    }
    if (s.status & script::kBreakpoint) {
      s.run_result = script::kNotRun;
      std::string line = str::cat({"[STEP ", str::num(i + 1), "]: <<BREAKPOINT>> \"", s.action, "\""});
      run::log_line(line);
      shell::set_status(0, line, true);
      out.completed = true;
      break;
    }
    if (i != out.last_logged) {
      run::log_step(document, i);
      reset_failure_state();
      ++out.steps_run;
      out.last_logged = i;
    }
    run::set_next_step(-1);
    s.run_result = script::kRunning;
    ++s.run_count;
    int result = call_handler(s, document, i);
    if (run_disowned()) break;
    bool by_handler = result == run::kStop;
    if (by_handler || run::stop_key_pressed() || run::stop_requested()) {
      s.run_result = str::istarts_with(s.action, "Exit ") ? script::kSucceeded : script::kRunning;
      doc.run_repeats = 0;
      log_stopping(i, by_handler);
      break;
    }
    if (result != run::kFailure) {
      // A handler may mark its step as skipped (an ELSE passed over); otherwise it succeeded.
      if (s.run_result == script::kRunning) s.run_result = script::kSucceeded;
      if (run::log_level() >= 2) run::log_line(numbered("    [STEP ", i + 1, "] Return: Success"));
      int32_t override = run::next_step();
      i = override >= 0 ? override : i + 1;
      if (doc.inter_step_delay > 0) platform::clock::sleep_ms(uint32_t(doc.inter_step_delay));
      continue;
    }
    if (run::log_level() >= 2) run::log_line(numbered("    [STEP ", i + 1, "] Return: Failure"));
    int next = apply_failure_mode(document, i);
    if (next < 0) break;
    i = next;
  }
  if (i >= doc.step_count()) out.completed = true;
  out.index = i;
  return out;
}

}  // namespace engine
