// Starting and ending runs: the run thread, the end-of-run clean-up and run repeats.
#include <algorithm>
#include <atomic>

#include "run/run.h"
#include "store/registry.h"
#include "store/settings.h"
#include "run/shell.h"
#include "base/str.h"
#include "engine/run_thread.h"
#include "engine/step_loop.h"
#include "engine/failure.h"
#include "run/blocks.h"
#include "run/hooks.h"
#include "run/log.h"
#include "run/step_log.h"
#include "run/run.h"
#include "platform/clock.h"
#include "platform/dialog.h"
#include "platform/fs.h"
#include "platform/thread.h"
#include "script/documents.h"
#include "vars/store.h"

namespace engine {

namespace {

constexpr int32_t kEndlessRepeats = 2000000000;
constexpr uint32_t kForcedStopDelay = 3500;
constexpr uint32_t kStartMask = 0x0FFFFFFF;
constexpr uint32_t kPopupGraceMin = 1000, kPopupGraceMax = 3000;
constexpr unsigned kDefaultTrackingFill = 0xECFFEC;  // RGB(236, 255, 236)
constexpr const char* kScreenSaveActive = "HKEY_CURRENT_USER\\Control Panel\\Desktop\\ScreenSaveActive";

std::atomic<platform::thread::Handle> g_thread{0};
std::atomic<uint32_t> g_generation{0};  // a new run, or a forced stop, disowns older threads
std::atomic<uintptr_t> g_owner{0};
std::atomic<int> g_document{0};
std::atomic<bool> g_cleaning{false};
thread_local uint32_t t_generation = 0;
thread_local bool t_run_thread = false;

bool valid_slot(int document) { return document >= 0 && document < script::kSlots; }

std::string setting_with_slot(std::string_view name, int document) {
  return str::cat({name, str::num(document)});
}

// Stored user variables are cleared by a run only when no other copy of the program shares
// them and the run was not started by the program itself.
void reset_user_variables() {
  if (!settings::read_setting_number("*\\ResetUserVariables")) return;
  if (shell::run_mode() & shell::kRunAtStart) return;
  if (shell::main_window_count() != 1) return;
  vars::delete_all_variables();
}

void reset_run_state(int document) {
  reset_user_variables();
  for (script::Step& s : script::document(document).steps) {
    s.run_count = 0;
    s.run_result = script::kNotRun;
  }
  run::set_current_window(0);
  run::reset_flow_state(document);
  run::run_hooks(run::Hook::kRunReset, document);
}

std::string without_trailing_nul(std::string text) {
  while (!text.empty() && text.back() == '\0') text.pop_back();
  return text;
}

void hold_screen_saver() {
  if (!settings::read_setting_number("*\\DisableScreenSaver")) return;
  std::string active;
  registry::read(kScreenSaveActive, &active);
  settings::write_setting_text("*\\ScreenSaverHolder", without_trailing_nul(active));
  registry::write(kScreenSaveActive, registry::kSz, "0");
}

void restore_screen_saver() {
  if (!settings::read_setting_number("*\\DisableScreenSaver")) return;
  std::string held = settings::read_setting_text("*\\ScreenSaverHolder");
  settings::delete_setting("SOFTWARE\\Zelko\\ScreenSaverHolder");
  registry::write(kScreenSaveActive, registry::kSz, held);
}

void open_run_tracking() {
  const run::RunTrackingDisplay* display = run::run_tracking_display();
  if (!display || !settings::read_setting_number("*\\RunTrackingShow")) return;
  if (display->is_open()) display->close();
  run::RunTrackingPlacement where;
  where.x = settings::read_setting_number("*\\RunTrackingX");
  where.y = settings::read_setting_number("*\\RunTrackingY");
  where.width = settings::read_setting_number("*\\RunTrackingWidth");
  where.timeout = settings::read_setting_number("*\\RunTrackingTimeout");
  where.alpha = settings::read_setting_number("*\\RunTrackingAlpha");
  int32_t fill = settings::read_setting_number("SOFTWARE\\Zelko\\Colors\\ResultSuccessFill");
  where.fill_colour = fill ? unsigned(fill) : kDefaultTrackingFill;
  display->open(where);
}

void close_run_tracking() {
  const run::RunTrackingDisplay* display = run::run_tracking_display();
  if (display && display->is_open()) display->close();
}

// Ends a run thread at once. Where threads cannot be ended from outside, the thread is
// disowned instead: it sees the stop flag after its current step and leaves without touching
// the run again.
void end_thread(platform::thread::Handle thread) {
  g_generation.fetch_add(1);
  if (!platform::thread::terminate(thread)) run::request_stop();
  platform::thread::close(thread);
}

// After the clean-up: the next repeat of the run, or the end of a hidden program.
void repeat_or_close(int document, uintptr_t window) {
  int32_t& repeats = script::document(document).run_repeats;
  if (repeats > 0) {
    if (repeats != kEndlessRepeats) --repeats;
    if (repeats == 0) repeats = -1;
    if (start_run(document, window, run::kCommandRun, false, 0, 0)) return;
  }
  // Also when a repeat could not start: a hidden program would otherwise never end.
  if (shell::run_mode() & shell::kHidden) shell::close_main_window();
}

void clean_up(int document, uintptr_t window) {
  if (g_cleaning.exchange(true)) return;  // the other thread is already at it
  shell::stop_timer(shell::kTimerForcedStop);
  run::run_hooks(run::Hook::kEndProgram, document);
  run::run_hooks(run::Hook::kReleaseInput, document);
  run::run_hooks(run::Hook::kReleaseWorkbooks, document);
  run::run_hooks(run::Hook::kRemoveIcons, document);
  restore_screen_saver();
  g_cleaning = false;
  repeat_or_close(document, window);
}

void popup_grace(int document, int last_logged) {
  const script::Step* s = script::step_at(document, last_logged);
  if (!s || !(str::icontains(s->action, " Popup") || str::icontains(s->action, "Display Image"))) return;
  int32_t timeout = str::leading_number(s->timeout);
  if (timeout <= 0) return;
  platform::clock::sleep_ms(std::clamp(uint32_t(timeout), kPopupGraceMin, kPopupGraceMax));
}

void read_run_settings(int document) {
  int32_t delay = settings::read_setting_number("*\\InterStepDelay");
  if (delay == 0) delay = settings::read_setting_number(setting_with_slot("*\\InterStepDelay-", document));
  script::document(document).inter_step_delay = delay;
  settings::read_setting_number("*\\HiliteRunningStep");  // only a shell with a step list shows it
  run::read_run_log_level();
}

// The run thread lets go of its handle, then cleans up as any end of a run does.
void finish_run(platform::thread::Handle self, int document) {
  if (!g_thread.compare_exchange_strong(self, 0)) return;  // a forced stop took it already
  platform::thread::close(self);
  stop_run(document, g_owner.load(), false);
}

uint32_t run_thread(uint32_t argument) {
  t_run_thread = true;
  t_generation = g_generation.load();
  platform::thread::Handle self = g_thread.load();
  int document = 0, start = 0;
  unpack_run_argument(argument, &document, &start);
  const script::Step* first = valid_slot(document) ? script::step_at(document, start) : nullptr;
  if (!first || first->family < 1 || first->family > 16) {
    std::string path = valid_slot(document) ? script::document(document).path : std::string();
    std::string text = str::cat({"Invalid [STEP ", str::num(start + 1), "] in \"", path, "\"!\n\nDiscontinuing Execution"});
    run::log_line(text);
    run::note_run_outcome(run::kExitUnknownAction);
    platform::dialog::message_box(text, "Run Error", platform::dialog::kWarning);
    finish_run(self, valid_slot(document) ? document : 0);
    return 0;
  }
  read_run_settings(document);
  run::run_hooks(run::Hook::kThreadStart, document);
  uint32_t started = platform::clock::tick_count();
  RunOutcome out = run_steps(document, start);
  if (run_disowned()) return 0;
  popup_grace(document, out.last_logged);
  int count = script::document(document).step_count();
  run::write_run_summary(document, std::min(count, out.index + 1), platform::clock::tick_count() - started,
                    out.steps_run);
  finish_run(self, document);
  return out.completed ? 1 : 0;
}

}  // namespace

uint32_t pack_run_argument(int document, int start) {
  return (uint32_t(document) << 28) | (uint32_t(start) & kStartMask);
}

void unpack_run_argument(uint32_t argument, int* document, int* start) {
  *document = int(argument >> 28);
  *start = int(argument & kStartMask);
}

bool run_disowned() {
  return t_run_thread && t_generation != g_generation.load(std::memory_order_relaxed);
}

bool start_run(int document, uintptr_t owner, int command, bool reset_repeats, int start_step,
               uint32_t delay_ms) {
  if (delay_ms) platform::clock::sleep_ms(delay_ms);
  if (!valid_slot(document)) return false;
  script::Document& doc = script::document(document);
  if (reset_repeats) doc.run_repeats = 0;
  if (g_thread.load()) return false;
  if (doc.steps.empty()) {
    platform::dialog::message_box("The file is empty.\n\nPlease add commands before using this feature.",
                                  "System Message", platform::dialog::kInformation,
                                  platform::dialog::kOk, owner);
    return false;
  }
  if (start_step >= doc.step_count()) return false;
  run::use_log_file(run::log_file_path());
  if (settings::read_setting_number("*\\RestartLog")) platform::fs::remove_file(run::current_log_file());
  if (command == run::kCommandRun) reset_run_state(document);
  bool tracked = command == run::kCommandRun || command == run::kCommandContinue;
  if (tracked) {
    settings::delete_setting("SOFTWARE\\Zelko\\FailStep");
    run::run_hooks(run::Hook::kRunStart, document);
    settings::delete_setting(setting_with_slot("SOFTWARE\\Zelko\\InterStepDelay-", document));
    // The level is read before the header, so that the first run of a process has one too.
    run::read_run_log_level();
    run::write_run_header(document);
  }
  hold_screen_saver();
  run::clear_stop();
  run::stop_key_pressed();  // forget a press from before the run
  if (start_step < 0) start_step = 0;
  if (tracked) open_run_tracking();
  g_owner = owner;
  g_document = document;
  g_generation.fetch_add(1);
  platform::thread::Handle thread = platform::thread::create_suspended(run_thread, pack_run_argument(document, start_step));
  if (!thread) return false;
  g_thread = thread;
  platform::thread::resume(thread);
  return true;
}

void stop_run(int document, uintptr_t window, bool forced) {
  if (!valid_slot(document)) return;
  run::run_hooks(run::Hook::kRemoveInputHooks, document);
  run::run_hooks(run::Hook::kEndWatcher, document);
  close_run_tracking();
  if (g_thread.load()) {
    if (!forced) {
      run::request_stop();
      run::log_line("Attempting to stop run...");
      run::run_hooks(run::Hook::kStopRequested, document);
      shell::start_timer(shell::kTimerForcedStop, kForcedStopDelay);
      return;
    }
    script::document(document).run_repeats = 0;
    run::run_hooks(run::Hook::kCloseMessage, document);
    platform::thread::Handle thread = g_thread.exchange(0);
    if (thread) {
      end_thread(thread);
      run::log_line("Run forcibly terminated");
    }
  }
  clean_up(document, window);
}

bool run_active() { return g_thread.load() != 0; }

void terminate_run() {
  platform::thread::Handle thread = g_thread.exchange(0);
  if (thread) end_thread(thread);
}

// One signal for the process: there is at most one run thread, and a parked caller looks at
// its own condition after each wake-up, so a stray one costs a look and nothing else.
platform::thread::Signal wake_signal() {
  static const platform::thread::Signal signal = platform::thread::create_signal();
  return signal;
}

bool suspend_run_thread(uint32_t ms) { return platform::thread::take(wake_signal(), ms); }
void resume_run_thread() { platform::thread::give(wake_signal()); }
int running_document() { return g_document.load(); }

}  // namespace engine
