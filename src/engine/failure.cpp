/*
 * Decides where the run goes after a failed step. apply_failure_mode builds a Failure for the
 * step, which first handles Delay and Freeze steps, false conditions and steps still inside their
 * timeout. It then logs and reports the failure and picks an outcome from the words of the step's
 * failure mode. Each outcome returns the next index, the same index to run the step again, or -1
 * through stop(). The retry counter and the time of the last box live in file-level state that
 * lasts across failures.
 */
#include "engine/failure.h"

#include "store/settings.h"
#include "run/shell.h"
#include "base/str.h"
#include "run/blocks.h"
#include "run/log.h"
#include "run/step_log.h"
#include "run/run.h"
#include "engine/timeout.h"
#include "platform/dialog.h"
#include "platform/process.h"
#include "lib/search/capture.h"
#include "script/documents.h"
#include "vars/expand.h"
#include "vars/store.h"

namespace engine {

namespace {

constexpr size_t kLongError = 383;      // longer errors get a log line of their own
constexpr uint32_t kBoxGuardMs = 250;   // a failure box within this time of the last is not shown
constexpr size_t kProgramWidth = 258;
constexpr size_t kRegisterWidth = 31;

// This counter is shared by all failures until reset_failure_state, so it grows across the
// repeated failures of a retried step.
int g_retries = 0;
uint32_t g_last_box = 0;
// Without this flag, the first box could be skipped when the tick count happens to lie within the
// guard time of zero.
bool g_box_shown = false;

std::string two(int v) { return str::zero_padded(v, 2); }

std::string_view file_name(std::string_view path) {
  size_t cut = path.find_last_of("\\/");
  return cut == std::string_view::npos ? path : path.substr(cut + 1);
}

// One failure of one step: the texts it shows and the way it ends.
class Failure {
 public:
  // doc_ and step_ refer into the document store, and mode_ and name_ view their texts, so a
  // Failure must not outlive the step it was built for.
  Failure(int document, int index)
      : document_(document), index_(index), doc_(script::document(document)),
        step_(*script::step_at(document, index)), mode_(step_.onfail),
        name_(file_name(doc_.path)), number_(str::num(index + 1)) {}

  int apply();

 private:
  bool mode_has(std::string_view word) const { return str::icontains(mode_, word); }
  int stop();
  int next() const { return index_ + 1; }
  bool within_timeout() const;
  void save_screenshot() const;
  void report();
  std::string caption() const { return str::cat({name_, " - Step ", number_}); }
  int retry();
  int error_box();
  int ask();
  int jump();
  int count_in_variable();
  int restart();
  int start_program();

  int document_, index_;
  script::Document& doc_;
  script::Step& step_;
  std::string_view mode_;
  std::string_view name_;
  std::string number_;
  std::string report_;
  bool failed_logged_ = false;
};

int Failure::stop() {
  run::note_run_outcome(run::kExitRunFailed);
  if (!failed_logged_) run::log_line("RUN FAILED");
  failed_logged_ = true;
  return -1;
}

bool Failure::within_timeout() const {
  double seconds = step_timeout_seconds(document_, index_);
  if (seconds <= 0) return false;
  // Unsigned subtraction keeps the elapsed time right across a wrap of the tick count.
  uint32_t elapsed = platform::clock::tick_count() - run::step_start_tick();
  return double(elapsed) < seconds * 1000.0;
}

void Failure::save_screenshot() const {
  std::string path = screenshot_path(run::current_log_file(), index_ + 1, platform::clock::local_time());
  std::string why;
  search::CaptureRequest whole_screen;
  whole_screen.path = path;
  if (!search::save_screen_image(whole_screen, &why)) run::log_line(str::cat({"    Screenshot not saved: ", why}));
}

void Failure::report() {
  int level = run::log_level();
  // A step that asks for its failures to be logged is logged even when logging is off; the old
  // level is put back at the end.
  if (level == 0 && step_.onfail_log) run::set_log_level(1);
  shell::set_status(1, str::cat({"Run Failure in \"", name_, "\" at [Step ", number_, "]"}));
  auto t = platform::clock::local_time();
  report_ = str::cat({"Failure during Run\n\nFile:\t", name_, "\nStep:\t", number_, "\nTime:\t",
                      two(t.hour), ":", two(t.minute), "\nAction:\t\"", step_.action, "\"\t"});
  std::string error = run::step_error();
  str::replace_all(error, "%", "");
  // An error longer than kLongError gets a log line of its own and stays out of the box text.
  if (error.size() > kLongError) run::log_line(error);
  else if (!error.empty()) report_ += str::cat({"\nError:  ", error});
  run::log_line(report_);
  if (run::unattended() && step_.line > 0) run::log_line(str::cat({"    Script line: ", str::num(step_.line)}));
  run::set_log_level(level);
  run::clear_step_error();
}

int Failure::retry() {
  ++g_retries;
  // The target's leading number is the retry limit: with "3", the fourth failure stops the run,
  // and an empty or non-numeric target stops at the first.
  if (g_retries > str::leading_number(step_.onfail_target)) return stop();
  run::log_line(str::cat({"    Retrying step (retry ", str::num(g_retries), " of ", step_.onfail_target, ")"}));
  run::log_step(document_, index_);
  return index_;
}

int Failure::error_box() {
  uint32_t now = platform::clock::tick_count();
  // A box within kBoxGuardMs of the last one is skipped, but the mode's outcome still applies.
  if (!g_box_shown || now - g_last_box >= kBoxGuardMs) {
    platform::dialog::message_box(report_, caption(), platform::dialog::kWarning);
    // The time is taken after message_box returns, so the guard counts from that moment.
    g_last_box = platform::clock::tick_count();
    g_box_shown = true;
  }
  return mode_has("ERROR AND CONTINUE") ? next() : stop();
}

int Failure::ask() {
  int answer = platform::dialog::message_box(str::cat({report_, "\n\nContinue?"}), caption(),
                                             platform::dialog::kWarning, platform::dialog::kYesNo);
  if (answer == platform::dialog::kIdYes) {
    run::log_line("    User chose to CONTINUE");
    return next();
  }
  run::log_line("    User chose to STOP");
  return stop();
}

int Failure::jump() {
  std::string target(step_.onfail_target);
  int k = run::find_jump_target(document_, target);
  if (k >= 0) {
    run::log_line(str::cat({"    Jumping to label \"", target, "\" [", name_, " - STEP ", str::num(k + 1), "]"}));
    return k;
  }
  std::string missing = str::cat({"Label \"", target, "\" not found"});
  run::log_line(str::cat({"    ", missing}));
  platform::dialog::message_box(missing, caption(), platform::dialog::kWarning);
  return stop();
}

// The failure counter: the target names a variable (or text register) that counts failures.
int Failure::count_in_variable() {
  std::string_view target = step_.onfail_target;
  if (target.empty()) return next();
  // The target is expanded to read the current count; text without a leading number counts as 0,
  // so the first failure writes 1.
  int value = str::leading_number(vars::ExpandText(target, document_, index_)) + 1;
  std::string text = str::num(value);
  // {1} to {9} name text registers; anything else is a variable name, with one leading "%"
  // dropped.
  bool is_register = target.size() == 3 && target[0] == '{' && target[2] == '}' &&
                     target[1] >= '1' && target[1] <= '9';
  if (is_register) {
    vars::set_text_register(target[1] - '0', text.substr(0, kRegisterWidth));
  } else {
    vars::write_variable(target.substr(target[0] == '%' ? 1 : 0), text);
  }
  run::log_line(str::cat({"    Incrementing variable '", target, "' = ", text}));
  return next();
}

int Failure::restart() {
  // Returning 0 starts again at the document's first step, with the retry count cleared.
  run::log_line("    Restarting Run at at [Step 1]");
  run::log_step(document_, index_);
  g_retries = 0;
  return 0;
}

int Failure::start_program() {
  std::string command = platform::process::expand_environment(step_.onfail_target).substr(0, kProgramWidth);
  run::log_line(str::cat({"    Running program: [", command, "]"}));
  std::string why;
  if (!platform::process::start_program(command, &why)) run::log_line(str::cat({"    Unable to start program \"", command, "\""}));
  return stop();
}

int Failure::apply() {
  // A failed Delay or Freeze step is marked kRunning and stops the run at once, before any
  // timeout, report or failure mode.
  if (str::icontains(step_.action, "Delay") || str::icontains(step_.action, "Freeze")) {
    step_.run_result = script::kRunning;
    return stop();
  }
  // A false condition goes on after its block; a condition that could not be tested at all
  // is a failure like any other.
  if (str::icontains(step_.action, "IF ") && !str::icontains(step_.options, "Quick") && !run::step_fault()) {
    step_.run_result = script::kIgnored;
    return run::find_else_or_end_if(document_, index_, false);
  }
  // Inside the step's timeout the same step runs again, without a log entry or a failure mode.
  if (within_timeout()) {
    step_.run_result = script::kRunning;
    return index_;
  }
  if (step_.onfail_image) save_screenshot();
  step_.run_result = script::kHandled;
  run::log_line(str::cat({"    Failure Mode: ", mode_.empty() ? "(no failure mode selected)" : mode_}));
  if (mode_has("IGNORE")) {
    step_.run_result = script::kIgnored;
    return next();
  }
  // The failing step's 1-based number is saved to the settings for every mode except JUMP.
  if (!mode_has("JUMP")) settings::write_setting_number("SOFTWARE\\Zelko\\FailStep", index_ + 1);
  report();
  if (mode_has("RETRY")) return retry();
  // Words are tested by substring in this order, so a mode holding both RETRY and ERROR retries.
  // "ERROR AND CONTINUE" lands in error_box, which then tests for continuing. An empty mode shows
  // the box and stops.
  if (mode_has("ERROR") || mode_.empty()) return error_box();
  if (mode_has("SILENT")) return stop();
  if (mode_has("ASK")) return ask();
  if (mode_has("JUMP")) return jump();
  if (mode_has("VARIABLE")) return count_in_variable();
  if (mode_has("RESTART")) return restart();
  if (mode_has("PROGRAM")) return start_program();
  return stop();
}

}  // namespace

int apply_failure_mode(int document, int index) {
  if (!script::step_at(document, index)) return -1;
  return Failure(document, index).apply();
}

void reset_failure_state() { g_retries = 0; }

void reset_failure_boxes() { g_box_shown = false; }

std::string screenshot_path(std::string_view log_path, int step_number,
                            const platform::clock::LocalTime& at) {
  // The extension is cut only when its dot follows the last separator, so a dot inside a folder
  // name leaves the file name whole.
  size_t dot = log_path.rfind('.');
  size_t folder = log_path.find_last_of("\\/");
  if (dot != std::string_view::npos && (folder == std::string_view::npos || dot > folder))
    log_path = log_path.substr(0, dot);
  std::string year = str::num(at.year);
  if (year.size() < 4) year.insert(0, 4 - year.size(), '0');
  return str::cat({log_path, " [Step ", str::num(step_number), "] FAILURE ", year, "-", two(at.month), "-",
                   two(at.day), "_", two(at.hour), two(at.minute), two(at.second), ".bmp"});
}

}  // namespace engine
