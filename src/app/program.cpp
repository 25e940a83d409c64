// Start-up: the command line, the single-instance rule, the settings store, the hidden main
// window, the command line's variables, the script in slot 0 and its run; then the message
// loop until the main window closes, and the exit code.
#include "app/program.h"
#include "platform/entry.h"

#include <cstdio>
#include <cstdlib>

#include "actions/families.h"
#include "actions/programs/library_calls.h"
#include "app/cmdline.h"
#include "app/version.h"
#include "base/str.h"
#include "engine/run_thread.h"
#include "script/reader.h"
#include "vars/expand.h"
#include "app/main_window.h"
#include "run/log.h"
#include "store/registry.h"
#include "store/settings.h"
#include "run/shell.h"
#include "run/run.h"
#include "platform/dialog.h"
#include "platform/fs.h"
#include "platform/leftovers.h"
#include "platform/prompt.h"
#include "platform/sync.h"
#include "platform/ui.h"
#include "script/documents.h"
#include "vars/store.h"

namespace app {

namespace {

// Build configuration carried in the program's data; only its first character is read:
// "1" applies the single-instance rule.
constexpr char kEmbeddedConfig[] = "1_1004_~7.83";

constexpr char kHelpText[] =
    "Startup (Command Line) Options:\n\n\t-L\tTurn logging on\n\t-F\tTurn logging off\n\t"
    "-S [step]\tStart at Step\n\t%x=1\tSet user variable\n\n"
    "Example:  Program.exe /L %foo=\"New Value\"\t";
constexpr char kConsoleText[] =
    "The \"-c\" command line switch is only available from a console window when using "
    "\"Zelko.com\"\n\nYour Command Line:   [";
constexpr char kWindowError[] = "Unable to start Zelko: Main window launch error";
constexpr uint32_t kStartDelayMs = 500;

void show_box(const std::string& text, const char* title, platform::dialog::Icon icon) {
  platform::dialog::message_box(text, title, icon);
}

void apply_log_switches(const std::string& line) {
  if (cmdline::has_switch(line, "-L")) run::force_log_on();
  if (!cmdline::has_switch(line, "-F")) return;
  settings::delete_setting("SOFTWARE\\Zelko\\LogLevel");
  run::force_log_off();
}

void store_variables(const std::string& line) {
  for (const cmdline::Variable& v : cmdline::variables(line))
    registry::write(vars::variable_path(v.name), registry::kSz, v.value);
}

// The list control of a running studio's output window, when one is open.
uintptr_t find_output_pane() {
  uintptr_t docker = platform::ui::find_window("ZelkoDocker", "Output");
  if (!docker) return 0;
  uintptr_t child = platform::ui::first_child(docker);
  return child ? platform::ui::dialog_item(child, 1309) : 0;
}

// Loads the script into slot 0; false when start-up must end.
bool load_script(const std::string& path) {
  uint32_t mode = shell::run_mode();
  if ((mode & shell::kLoadAtStart) && !path.empty()) {
    if (script::open_document(path, 0) == 0 && (mode & shell::kHidden)) return false;
  }
  if (mode == (shell::kLoadAtStart | shell::kRunAtStart | shell::kHidden) && (path.empty() || !platform::fs::exists(path)))
    return false;
  return true;
}

bool start_script(const std::string& line) {
  int slot = script::current_document();
  uint32_t mode = shell::run_mode();
  if (script::document(slot).path.empty() || !(mode & shell::kRunAtStart)) return true;
  int start = cmdline::start_step(line);
  if (mode & shell::kHidden) shell::set_output_pane(find_output_pane());
  return engine::start_run(slot, shell::main_window(), run::kCommandRun, true, start, kStartDelayMs);
}

int final_exit_code() {
  int32_t code = shell::exit_code();
  if (code != shell::kNoExitCode) return code;
  if (run::unattended() && run::run_outcome() != 0) return run::run_outcome();
  return settings::read_setting_number("*\\DefaultReturnCode");
}

// An unattended run shows no box: each message goes to the run log (and to standard error)
// and gets the answer that goes no further: No, Cancel or Abort where there is one, else OK.
int answer_unattended(std::string_view text, std::string_view title, platform::dialog::Icon,
                      platform::dialog::Buttons buttons) {
  std::string line = str::cat({"MESSAGE [", title, "]: ", text});
  for (char& c : line)
    if (c == '\r' || c == '\n' || c == '\t') c = ' ';
  run::append_log_raw(line + "\r\n");
  std::fprintf(stderr, "%s\n", line.c_str());
  using namespace platform::dialog;
  switch (buttons) {
    case kYesNo:
    case kYesNoCancel: return kIdNo;
    case kOkCancel:
    case kRetryCancel: return kIdCancel;
    case kAbortRetryIgnore: return kIdAbort;
    case kOk: break;
  }
  return kIdOk;
}

void apply_unattended(const std::string& line) {
  if (!cmdline::has_switch(line, "-U") && settings::read_setting_number("*\\Unattended") == 0) return;
  run::set_unattended(true);
  platform::dialog::set_message_hook(answer_unattended);
}

// The exit code of a start-up that ends before any run.
int not_started() { return run::unattended() ? run::kExitNotLoaded : 0; }

// The layers below meet what they need from above through what start-up installs here: the
// engine's family handlers, the expansion the script reader uses for old action names, the
// library-call interpreter's formulas, variables and log, and the Windows constant names of
// the expansion.
void wire_layers() {
  actions::install_families();
  script::set_text_expander([](std::string_view text, int slot, int index) { return vars::ExpandText(text, slot, index); });
  actions::programs::wire_library_calls();
}

// Everything after the single-instance claim.
int run_claimed(const std::string& line, int show_code, const std::string& exe) {
  std::srand(1);
  platform::ui::initialise();
  settings::configure(exe);
  wire_layers();
  apply_unattended(line);

  shell::set_run_mode(0);
  apply_log_switches(line);
  std::string script_path = cmdline::switch_value(line, "-r");
  shell::set_run_mode(shell::kLoadAtStart | shell::kRunAtStart | shell::kHidden);
  if (script_path.empty()) script_path = exe;

  // The interface fonts and the drag cursor live as long as the main window.
  platform::prompt::create_interface_resources();
  shell::on_main_window_destroy(shell::Release::kDrawing, platform::prompt::free_interface_resources);
  uintptr_t window = create_main_window();
  if (!window) {
    show_box(kWindowError, "Zelko Error", platform::dialog::kWarning);
    return 0;
  }
  if (!(shell::run_mode() & shell::kHidden))
    platform::ui::show_window(window, settings::read_setting_number("*\\window_maximized") != 0, show_code);

  store_variables(line);
  if (!load_script(script_path)) return not_started();
  if (!start_script(line)) return not_started();

  platform::ui::run_message_loop();
  platform::ui::finish();
  return final_exit_code();
}

}  // namespace

namespace {

// What "--help" prints: every switch of the command line.
constexpr char kUsage[] =
    "usage: zelko [-r SCRIPT] [-S STEP] [-L | -F] [-U] [%name=value ...]\n"
    "\n"
    "Runs a script: the one named with -r, else the one this program carries (a compiled\n"
    "script). The exit code is the one the script set with Exit Run, else the setting\n"
    "DefaultReturnCode (0 when absent).\n"
    "\n"
    "  -r SCRIPT      the script file to run\n"
    "  -S STEP        start at this step (1 for the first)\n"
    "  -L             log every step (log level 2) for this run\n"
    "  -F             no run log (and forget the stored log level)\n"
    "  -U             unattended: messages go to the run log instead of boxes, and a run that\n"
    "                 fails ends with exit code 1, a script that cannot be read with 2, an\n"
    "                 unknown action with 3 (when the script set no exit code itself)\n"
    "  %name=value    store a user variable before the run\n"
    "  -?             the start-up options in a box\n"
    "  -c             (console switch) reported as not available\n"
    "  --help         this text\n"
    "  --version      the program's version\n";

// "--help" and "--version" answer on the terminal, when they are the whole command line.
bool answered_on_terminal(std::string_view line) {
  line = str::trim(line);
  if (line == "--version") {
    std::fputs("zelko " ZELKO_VERSION "\n", stdout);
    return true;
  }
  if (line == "--help") {
    std::fputs(kUsage, stdout);
    return true;
  }
  return false;
}

}  // namespace

int run_program(const std::string& line, int show_code) {
  if (answered_on_terminal(line)) return 0;
  if (cmdline::has_console_switch(line)) {
    show_box(kConsoleText + line + "]\n\n", "Zelko Error", platform::dialog::kWarning);
  } else if (cmdline::has_help_switch(line)) {
    show_box(kHelpText, "Startup Options", platform::dialog::kInformation);
    return 0;
  }

  // A program killed earlier may have left temporary files and keys or mouse buttons held
  // down: they go first.
  platform::leftovers::sweep();
  std::string exe = platform::fs::executable_path();
  if (kEmbeddedConfig[0] == '1' && !cmdline::has_switch(line, "-r")) {
    if (!platform::sync::claim_instance(cmdline::instance_name(exe))) return 0;
  }
  int code = run_claimed(line, show_code, exe);
  // Normally the main window's clean-up gave the claim up already.
  platform::sync::release_instance();
  platform::leftovers::finish();
  return code;
}

}  // namespace app

namespace platform::entry {

int program_main(const std::string& command_line, int show_code) {
  return app::run_program(command_line, show_code);
}

}  // namespace platform::entry
