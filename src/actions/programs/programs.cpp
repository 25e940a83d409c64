// Programs, processes and services: starting programs and documents, commands, called scripts,
// processes, services, AutoRun entries, window commands and library calls.
#include "actions/programs/programs.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "actions/programs/launcher.h"
#include "actions/programs/library_calls.h"
#include "actions/programs/processes.h"
#include "actions/windows/window_match.h"
#include "base/str.h"
#include "engine/timeout.h"
#include "files/files.h"
#include "lib/calls/calls.h"
#include "platform/clock.h"
#include "platform/fs.h"
#include "platform/process.h"
#include "platform/service.h"
#include "platform/sysinfo.h"
#include "platform/window.h"
#include "run/log.h"
#include "run/run.h"
#include "script/documents.h"
#include "store/registry.h"

namespace actions::programs {

namespace {

using Call = engine::StepCall;
namespace proc = platform::process;

// Forward declarations, so that kActions can name handlers that are defined further down.
int send_command(const Call& call);
int call_dll_function(const Call& call);
int manage_autoruns(const Call& call);
int kill_process(const Call& call);
int control_panel_app(const Call& call);
int services(const Call& call);
int start_program(const Call& call);

// Tested in this order as case-insensitive words in the action name; the first match wins.
// "Start", "Launch Document", "MS-DOS Command" and "Call Script" match none of them.
constexpr engine::ActionRow kActions[] = {
    {"Send Command", send_command},
    {"DLL", call_dll_function},
    {"AutoRun", manage_autoruns},
    {"Kill", kill_process},
    {"Control Panel", control_panel_app},
    {"Service", services},
};

constexpr std::string_view kNoProgram = "No program name or command line provided";
constexpr uint32_t kForegroundSettleMs = 250;
// At most this many characters of the command go into the run log line; longer commands get "..."
// appended.
constexpr size_t kTranslatedShown = 254;
// Cap on the AutoRun list text, one mebibyte. The first entry that would pass it stops the walk,
// so it and every later entry of both hives are left out.
constexpr size_t kAutoRunListMax = size_t(1) << 20;
constexpr const char* kRunKey = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run";
// Add writes only under the first hive; Remove and List visit both, current user first.
constexpr const char* kHives[] = {"HKEY_CURRENT_USER\\", "HKEY_LOCAL_MACHINE\\"};

// The expanded <text>; an empty one fails the step.
bool required_text(const Call& call, std::string* text) {
  *text = call.text();
  if (!text->empty()) return true;
  call.fail(kNoProgram);
  return false;
}

const std::string& script_path(const Call& call) { return script::document(call.slot).path; }

bool all_digits(std::string_view s) {
  return !s.empty() && s.find_first_not_of("0123456789") == std::string_view::npos;
}

// ---------------------------------------------------------------- Send Command

int send_command(const Call& call) {
  std::string text;
  if (!required_text(call, &text)) return run::kFailure;
  if (!platform::window::available()) return call.fail("Sending commands to windows is not available on this platform");
  // Without a target window it waits 250 ms so that a window activated just before can settle,
  // then posts to whatever window is in front.
  uintptr_t window = call.window();
  if (!window) {
    platform::clock::sleep_ms(kForegroundSettleMs);
    window = platform::window::foreground();
  }
  // Only the text's leading number counts, cut to its low 16 bits: 65537 posts command 1.
  platform::window::post_command(window, uint32_t(str::leading_number(text)) & 0xFFFF);
  return run::kSuccess;
}

// ---------------------------------------------------------------- Call DLL Function

int call_dll_function(const Call& call) {
  // Off the UI thread it only checks that the text is not empty and hands this same function to
  // on_ui_thread; the library is loaded and called in the UI-thread pass.
  if (!call.on_ui) {
    std::string text;
    if (!required_text(call, &text)) return run::kFailure;
    return engine::on_ui_thread(call, call_dll_function);
  }
  std::string library;
  // value1 names the library, resolved through the script's file search order.
  files::find_file(call.value(1), script_path(call), &library);
  // The raw step text is expanded here, not call.text(), so that output-variable arguments stay
  // variable names.
  const std::string text = expand_call_text(call, call.step.text);
  std::string error;
  const int32_t result = calls::invoke_library_function(library, text, call.has("cdecl"), true, &error);
  if (result == calls::kCallFailed) return call.fail(error.empty() ? "The function call failed" : error);
  // Any result other than kCallFailed is saved as a decimal number.
  return call.save(str::num(result));
}

// ---------------------------------------------------------------- Manage AutoRuns

// A value name inside a registry path: its backslashes doubled.
std::string value_path(std::string_view key, std::string_view name) {
  // Run key plus the name a\b gives ...\Run\a\\b, so the name's backslashes stay apart from the
  // key separators.
  std::string escaped(name);
  str::replace_all(escaped, "\\", "\\\\");
  return str::cat({key, "\\", escaped});
}

// The base name of a path: its last name without the extension.
std::string base_name(std::string_view path) {
  // C:\Tools\app.exe gives app; only the last dot splits, so a.b.exe gives a.b.
  std::string_view name = str::name_of(path);
  const size_t dot = name.rfind('.');
  return std::string(dot == std::string_view::npos ? name : name.substr(0, dot));
}

int add_autorun(const Call& call, const std::string& text) {
  const std::string name = base_name(text);
  if (name.empty()) return call.fail(kNoProgram);
  // Always the current user's Run key: an expandable-string value named after the program, holding
  // the whole text.
  const std::string key = str::cat({kHives[0], kRunKey});
  if (!registry::write(value_path(key, name), registry::kExpandSz, text)) return call.fail(registry::last_error_text());
  return run::kSuccess;
}

// Calls visit(value path, name, data) for every AutoRun entry of both hives, in order, until
// it returns false.
void each_autorun(const std::function<bool(const std::string&, const std::string&, const std::string&)>& visit) {
  for (const char* hive : kHives) {
    const std::string key = str::cat({hive, kRunKey});
    std::vector<std::string> names;
    // A hive whose Run key cannot be listed is skipped; a value that cannot be read is visited
    // with empty data.
    if (!registry::value_names(key, &names)) continue;
    for (const std::string& name : names) {
      const std::string path = value_path(key, name);
      std::string data;
      registry::read(path, &data);
      if (!visit(path, name, data)) return;
    }
  }
}

int remove_autoruns(const Call& call, const std::string& text) {
  const bool all = call.has("All");
  bool removed = false;
  each_autorun([&](const std::string& path, const std::string& name, const std::string& data) {
    // An empty name or data would occur in any text.
    const bool named = (!name.empty() && str::icontains(text, name)) || (!data.empty() && str::icontains(text, data));
    // A match is a case-insensitive substring test against the step text: the text
    // C:\Tools\app.exe matches an entry named app.
    if (!all && !named) return true;
    registry::remove(path);
    registry::remove_key(path);
    removed = true;
    // Without All, the walk stops after the first matching entry; with All, every entry of both
    // hives is removed.
    return all;
  });
  // With All, the step succeeds even when there was nothing to remove.
  if (removed || all) return run::kSuccess;
  return call.fail(str::cat({"No AutoRun entry matches '", text, "'"}));
}

int list_autoruns(const Call& call) {
  std::string list;
  each_autorun([&](const std::string&, const std::string& name, const std::string& data) {
    // The 3 counts the "=" and the CR LF added for each entry.
    if (list.size() + name.size() + data.size() + 3 > kAutoRunListMax) return false;
    list += str::cat({name, "=", data, "\r\n"});
    return true;
  });
  return call.save(list);
}

int manage_autoruns(const Call& call) {
  const std::string text = call.text();
  if (call.has("Add")) return add_autorun(call, text);
  if (call.has("Remove")) return remove_autoruns(call, text);
  if (call.has("List")) return list_autoruns(call);
  // With no Add, Remove or List option nothing is done and the step succeeds.
  return run::kSuccess;
}

// ---------------------------------------------------------------- Kill Process

int kill_process(const Call& call) {
  std::string text;
  if (!required_text(call, &text)) return run::kFailure;
  // The snapshot listing is tried first; the status listing is tried only when the snapshot
  // neither ended nor refused a process.
  QueryAnswer a = process_query(text, Operation::kKill, proc::ListMethod::kSnapshot);
  if (!a.result && a.refusal.empty()) {
    // Not found (or not listed) one way: the other way may see it.
    QueryAnswer second = process_query(text, Operation::kKill, proc::ListMethod::kStatus);
    // The second answer replaces the first when it ended or refused a process, or when the
    // snapshot could not list at all; otherwise the first answer stays.
    if (second.result || !second.refusal.empty() || !a.error.empty()) a = std::move(second);
  }
  if (a.result) return run::kSuccess;
  if (!a.refusal.empty()) return call.fail(a.refusal);
  if (!a.error.empty()) return call.fail(a.error);
  // Both listings worked and nothing matched.
  return call.fail(str::cat({"Unable to find process '", text, "'"}));
}

// ---------------------------------------------------------------- Control Panel App

struct Applet {
  const char* word;
  const char* command;
};
// The trailing blank lets the applet file name be appended directly.
constexpr const char* kShellApplet = "rundll32.exe Shell32.dll Control_RunDLLA ";
// Words are tested in this order and the first one the text contains wins, so a text holding both
// System and Display gets the system applet.
constexpr Applet kApplets[] = {
    {"System", "sysdm.cpl"},
    {"Add/Remove Programs", "appwiz.cpl"},
    {"Internet", "inetcpl.cpl 0"},
    {"Device Manager", nullptr},
    {"Display", "desk.cpl"},
    {"Time/Date", "timedate.cpl"},
    {"Regional", "intl.cpl 0"},
    {"Keyboard", "main.cpl @1"},
    {"Game Controllers", "joy.cpl"},
    {"Mouse", "main.cpl @0"},
    {"Power", "powercfg.cpl"},
    {"Sounds", "mmsys.cpl 0"},
    {"Network", "control.exe netconnections"},
    {"Ease of Access", "access.cpl"},
    {"Admin", "control.exe admintools"},
    {"Phone", "control.exe telephony"},
    {"Scheduled", "control.exe schedtasks"},
    {"User", "control.exe userpasswords"},
    {"Fonts", "control.exe fonts"},
    {"Appearance", "control.exe color"},
};

std::string applet_command(std::string_view text) {
  for (const Applet& a : kApplets) {
    if (!str::icontains(text, a.word)) continue;
    if (!a.command) return "rundll32.exe DevMgr.dll DeviceManager_ExecuteA";
    if (str::istarts_with(a.command, "control.exe")) return a.command;
    std::string command = str::cat({kShellApplet, a.command});
    // System with Advanced appends ",,3", giving ... Control_RunDLLA sysdm.cpl,,3.
    if (std::string_view(a.word) == "System" && str::icontains(text, "Advanced")) command += ",,3";
    return command;
  }
  // A text containing none of the words opens the bare control panel.
  return "control.exe";
}

int control_panel_app(const Call& call) {
  std::string text;
  if (!required_text(call, &text)) return run::kFailure;
  const std::string command = applet_command(text);
  LaunchRequest request;
  request.command = command;
  request.script_path = script_path(call);
  // Launched visible and without waiting; only a failure to start fails the step.
  if (launch(request) == kNotStarted) return call.fail(not_started_reason(command));
  return run::kSuccess;
}

// ---------------------------------------------------------------- services

platform::service::StartType start_type(std::string_view text) {
  using platform::service::StartType;
  // Checked in this order; a text naming none of them gives kUnknown, which is passed on
  // unchanged.
  if (str::icontains(text, "Automatic")) return StartType::kAutomatic;
  if (str::icontains(text, "Manual")) return StartType::kManual;
  if (str::icontains(text, "Disabled")) return StartType::kDisabled;
  return StartType::kUnknown;
}

int services(const Call& call) {
  std::string name;
  if (!required_text(call, &name)) return run::kFailure;
  std::string error;
  bool done = false;
  // Startup reads the start type from value1, Stop stops, and any other service action starts the
  // service.
  if (call.named("Startup")) done = platform::service::set_start_type(name, start_type(call.value(1)), &error);
  else if (call.named("Stop")) done = platform::service::stop(name, &error);
  else done = platform::service::start(name, &error);
  return done ? run::kSuccess : call.fail(error);
}

// ---------------------------------------------------------------- Start, Launch Document, MS-DOS Command, Call Script

// The step number of the step labelled label in a script file: the number of "<step" before
// the label's action, blanks ignored; 0 when the label is not found.
int label_step(const std::string& script, std::string_view label) {
  // Whitespace is removed from both the file and the label before the search, so My Label also
  // finds a label written MyLabel. A label inside the third step has three "<step" before its
  // action and gives 3.
  std::string text;
  if (!platform::fs::read_file(script, &text)) return 0;
  auto squeeze = [](std::string s) {
    std::erase_if(s, [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; });
    return s;
  };
  text = squeeze(std::move(text));
  const size_t at = text.find(str::cat({"<action>Label</action><text>", squeeze(std::string(label)), "</text>"}));
  if (at == std::string::npos) return 0;
  int steps = 0;
  for (size_t p = text.find("<step"); p != std::string::npos && p < at; p = text.find("<step", p + 1)) ++steps;
  return steps;
}

// A second copy of the program running the target script, from a step number or a label.
std::string script_command(const Call& call, const std::string& target) {
  const std::string exe = platform::fs::executable_path();
  // An executable path that already holds a quote is used as it is; otherwise it is wrapped in
  // quotes.
  std::string command = str::contains(exe, "\"") ? exe : str::cat({"\"", exe, "\""});
  // "-s" is followed by nothing when the start value is empty or its label is not found.
  command += str::cat({" -r \"", target, "\" -s "});
  const std::string start = call.value(1);
  if (all_digits(start)) {
    command += start;
  } else if (!start.empty()) {
    if (const int step = label_step(target, start)) command += str::num(step);
  }
  // The log switch is added only for Call Script, and only at log level 2 or above.
  if (call.named("Call Script") && run::log_level() >= 2) command += " -L ";
  return command;
}

// The option "Single": a program of that name that has a window is brought to the front
// instead of starting another.
bool activate_running(const std::string& command) {
  // Looks in the snapshot listing first, then in the status listing, each time for a match that
  // has a top-level window; a running program without a window does not count.
  QueryAnswer a = process_query(program_of(command), Operation::kFind, proc::ListMethod::kSnapshot, true);
  if (!a.window) a = process_query(program_of(command), Operation::kFind, proc::ListMethod::kStatus, true);
  if (!a.window) return false;
  run::log_line(str::cat({"    Found existing program already running - Activating [", command, "]"}));
  windows::activate_window(a.window, false);
  return true;
}

// A path as a full path: a relative one is taken from the current folder.
std::string full_path(std::string_view path) {
  // A path starting with a separator, or with a colon in second place as in C:, is already full.
  const bool full = (!path.empty() && (path[0] == '\\' || path[0] == '/')) || (path.size() > 1 && path[1] == ':');
  if (full) return std::string(path);
  std::string folder = platform::sysinfo::current_directory();
  if (!folder.empty() && folder.back() != platform::fs::separator()) folder += platform::fs::separator();
  return folder + std::string(path);
}

// Whether two names of a script name the same file, however each is spelled (relative or
// full, either separator, any letter case); a script calling itself would start copies of
// itself without end.
bool same_file(std::string_view a, std::string_view b) {
  // Identical apart from letter case is the fast path. Otherwise both are made full and "/"
  // becomes "\": sub/a.zkm with the current folder C:\w equals C:\W\SUB\A.ZKM.
  if (str::iequals(a, b)) return true;
  std::string x = full_path(a), y = full_path(b);
  std::replace(x.begin(), x.end(), '/', '\\');
  std::replace(y.begin(), y.end(), '/', '\\');
  return str::iequals(x, y);
}

int32_t wait_limit_ms(const Call& call) {
  // Whole seconds of the step timeout. Zero, NaN, or a value whose milliseconds would not fit in
  // 32 bits gives -1, no limit; 2.9 s gives 2000 ms, and 0.5 s truncates to no limit.
  const double seconds = std::trunc(engine::step_timeout_seconds(call.slot, call.index));
  if (!(seconds > -2147483.0 && seconds < 2147483.0)) return -1;
  const int32_t ms = int32_t(seconds) * 1000;
  return ms == 0 ? -1 : ms;
}

int start_program(const Call& call) {
  std::string text;
  if (!required_text(call, &text)) return run::kFailure;
  std::string target;
  files::find_file(text, script_path(call), &target);

  const bool call_script = call.named("Call Script");
  const bool exe = str::icontains(target, ".EXE");
  // A second copy of this program runs the target for Call Script unless it names an .EXE, and for
  // other actions when it contains .ZKM but not .EXE. Both are case-insensitive substring tests.
  const bool second_copy = (call_script && !exe) || (!call_script && !exe && str::icontains(target, ".ZKM"));
  std::string command = target;
  if (second_copy) {
    if (same_file(target, script_path(call)))
      return call.fail("A script cannot call itself (it would cause an endless loop)");
    command = script_command(call, target);
  }
  // Logged only on the step's first run, so a step repeated in a loop logs it once.
  if (call.step.run_count <= 1) {
    std::string shown(str::cut(command, kTranslatedShown));
    if (command.size() > kTranslatedShown) shown += "...";
    run::log_line(str::cat({"    Translated run buffer: [", shown, "]"}));
  }

  const bool wait = call.has("Wait");
  // Single is ignored for Call Script and with Wait; when no running copy with a window is found,
  // the program is started as usual.
  if (call.has("Single") && !call_script && !wait && activate_running(command)) return run::kSuccess;

  LaunchRequest request;
  request.command = command;
  request.script_path = script_path(call);
  request.interpreter = call.named("MS-DOS");
  request.visible = !call.has("hidden");
  // Call Script always waits, with the step timeout as the limit.
  if (wait || call_script) {
    request.wait_ms = wait_limit_ms(call);
    const int32_t result = launch(request);
    if (result == kStillRunning)
      return call.fail(str::cat({"Program still running after timeout limit of ", call.expand(call.step.timeout),
                                 " seconds"}));
    if (result == kNotStarted) return call.fail(not_started_reason(command));
    // The program's exit code is saved as the step's result.
    return call.save(str::num(result));
  }
  // A non-waiting command containing this program name is always started visible, whatever the
  // hidden option says.
  if (str::icontains(command, "Zelko.exe")) request.visible = true;
  if (launch(request) == kNotStarted) return call.fail(not_started_reason(command));
  return run::kSuccess;
}

}  // namespace

// Rows of kActions are tried in order; start_program takes every action name that matches no row.
int handle(const engine::StepCall& call) {
  return engine::dispatch_by_name(call, kActions, start_program);
}

}  // namespace actions::programs
