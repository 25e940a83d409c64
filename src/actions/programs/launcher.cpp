// The launcher: the first attempt starts the command as a process; when that fails, it is
// tried as a program file found by the file search order, through the program registered for
// its extension, through the system's "open" (whole, then split into file and parameters),
// and through the program registered for the file itself.
#include "actions/programs/launcher.h"

#include <algorithm>
#include <cstdint>
#include <mutex>

#include "base/str.h"
#include "engine/step_loop.h"
#include "files/files.h"
#include "platform/clock.h"
#include "platform/process.h"
#include "platform/window.h"
#include "run/hooks.h"
#include "run/log.h"
#include "store/registry.h"

namespace actions::programs {

namespace {

namespace proc = platform::process;

constexpr uint32_t kIdleWaitMs = 5000;
constexpr uint32_t kPollMs = 100;
constexpr uint32_t kWaitGraceMs = 500;
constexpr uint32_t kHideDelayMs = 100;
constexpr uint32_t kShellSettleMs = 2000;
constexpr size_t kExtensionMax = 14;
constexpr size_t kLoggedCommand = 121;

// The program the launcher waits for, ended by the clean-up of a run that stops meanwhile.
std::mutex g_child_lock;
proc::Child g_child;

void end_running_child(int) {
  std::lock_guard<std::mutex> hold(g_child_lock);
  if (g_child.handle) proc::terminate(g_child);
}

const bool g_registered = [] {
  run::add_hook(run::Hook::kEndProgram, end_running_child);
  return true;
}();

void set_running_child(const proc::Child& child) {
  std::lock_guard<std::mutex> hold(g_child_lock);
  g_child = child;
}

std::string quoted(std::string_view text) { return str::cat({"\"", text, "\""}); }

// Where the program starts: the folder of the program the command names, when it names one.
std::string working_folder(std::string_view command) {
  return std::string(str::folder_of(program_of(command)));
}

// The extension of the command's file name, from its last ".", at most 14 characters.
std::string extension_of(std::string_view command) {
  const std::string_view name = str::name_of(command);
  const size_t dot = name.rfind('.');
  if (dot == std::string_view::npos) return {};
  return std::string(str::cut(name.substr(dot), kExtensionMax));
}

bool start(std::string_view line, std::string_view folder, bool hidden, proc::Child* child) {
  proc::StartRequest request;
  request.command_line = line;
  request.folder = folder;
  request.hidden = hidden;
  std::string ignored;
  return proc::create_process(request, child, &ignored);
}

// The system's "open", whole and then split into file and parameters (at the first double
// quote, else at the first blank), and once more with ".EXE" when the file has none.
bool open_through_shell(std::string_view command, bool visible) {
  command = str::trim(command);
  if (proc::shell_open(command, {}, visible)) return true;
  const size_t quote = command.find('"', 1);
  size_t split = quote != std::string_view::npos ? quote : command.find(' ');
  if (split == std::string_view::npos) split = command.size();
  if (command.front() == '"' && quote != std::string_view::npos) ++split;  // keep the closing quote
  std::string file(str::trim(command.substr(0, split)));
  const std::string parameters(str::trim(command.substr(split)));
  if (file.size() >= 2 && file.front() == '"' && file.back() == '"') file = file.substr(1, file.size() - 2);
  if (file.empty()) return false;
  if (proc::shell_open(file, parameters, visible)) return true;
  return !str::icontains(file, ".EXE") && proc::shell_open(file + ".EXE", parameters, visible);
}

// A hidden launch through the system's "open" cannot hide the program's window itself: the
// window that came to the front meanwhile is hidden and the front given back.
void hide_new_foreground(uintptr_t before) {
  platform::clock::sleep_ms(kShellSettleMs);
  const uintptr_t now = platform::window::foreground();
  if (!now || now == before) return;
  platform::window::show(now, platform::window::Show::kHide);
  if (before) platform::window::set_foreground(before);
}

// The fallbacks after the first attempt failed; true when a process was started (child) or
// the system's "open" took the command (child left empty).
bool start_another_way(const LaunchRequest& r, bool hidden, proc::Child* child) {
  const std::string_view command = r.command;
  if (str::icontains(command, ".EXE")) {
    std::string path;
    files::find_file(command, r.script_path, &path);
    if (start(path, {}, hidden, child)) return true;
  }
  const std::string extension = extension_of(program_of(command));
  if (!extension.empty()) {
    const std::string program = associated_program(extension, program_of(command));
    if (!program.empty()) {
      std::string line = quoted(program);
      if (program.back() != ':' && program.back() != '=') {
        line += ' ';
        line += quoted(program_of(command));
      }
      if (start(line, {}, hidden, child)) return true;
    }
  }
  if (open_through_shell(command, r.visible)) return true;
  if (!str::contains(command, ".EXE")) {
    const std::string program = proc::find_executable(command, {});
    if (!program.empty() && start(program + " " + quoted(command), {}, hidden, child)) return true;
  }
  return false;
}

// Waits until the program is ready for input: without a limit when the launch waits without
// one, else at least 5 seconds. The wait is made in short steps, so that a program that never
// says it is ready, and is ended by a stopped run's clean-up meanwhile, does not hold the run.
void wait_for_idle(const proc::Child& child, int32_t wait_ms) {
  const uint32_t limit = wait_ms < 0 ? UINT32_MAX : std::max<uint32_t>(kIdleWaitMs, uint32_t(wait_ms));
  const uint32_t started = platform::clock::tick_count();
  while (!proc::wait_until_idle(child, kPollMs)) {
    if (proc::has_ended(child, nullptr) || engine::run_disowned()) return;
    if (platform::clock::tick_count() - started >= limit) return;
  }
}

int32_t wait_for_end(const proc::Child& child, int32_t wait_ms) {
  const uint32_t started = platform::clock::tick_count();
  int32_t result = kStillRunning;
  for (;;) {
    uint32_t code = 0;
    if (proc::has_ended(child, &code)) {
      result = int32_t(code);
      break;
    }
    if (wait_ms >= 0 && platform::clock::tick_count() - started > uint32_t(wait_ms) + kWaitGraceMs) break;
    // A run that was ended by force leaves this thread behind; the clean-up ends the program.
    if (engine::run_disowned() && !proc::has_ended(child, nullptr)) break;
    platform::clock::sleep_ms(kPollMs);
  }
  return result;
}

}  // namespace

std::string_view program_of(std::string_view command) {
  command = str::trim(command);
  if (!command.empty() && command.front() == '"') {
    const size_t close = command.find('"', 1);
    return command.substr(1, close == std::string_view::npos ? std::string_view::npos : close - 1);
  }
  return command;
}

std::string not_started_reason(std::string_view command) {
  std::string shown(str::cut(command, kLoggedCommand));
  if (command.size() > kLoggedCommand) shown += "...";
  return str::cat({"Unable to start [", shown, "] with any method"});
}

std::string associated_program(std::string_view extension, std::string_view file) {
  std::string command;
  if (str::iequals(extension, "MAIL")) {
    const std::string client = registry::read_text("HKEY_LOCAL_MACHINE\\SOFTWARE\\Clients\\Mail\\");
    if (!client.empty())
      command = registry::read_text(
          str::cat({"HKEY_LOCAL_MACHINE\\SOFTWARE\\Clients\\Mail\\", client, "\\shell\\open\\command\\"}));
  } else {
    const std::string type = registry::read_text(str::cat({"HKEY_CLASSES_ROOT\\", extension, "\\"}));
    if (!type.empty())
      command = registry::read_text(str::cat({"HKEY_CLASSES_ROOT\\", type, "\\shell\\open\\command\\"}));
    if (command.empty() && !file.empty()) command = proc::find_executable(file, "C:\\");
  }
  command = proc::expand_environment(command);
  std::erase(command, '"');
  command = command.substr(0, command.find('%'));
  while (!command.empty() && command.back() == ' ') command.pop_back();
  return command;
}

int32_t launch(const LaunchRequest& r) {
  const std::string_view command = r.command;
  if (str::trim(command).empty()) return kNotStarted;
  const bool hidden = !r.visible;
  const uintptr_t front = hidden ? platform::window::foreground() : 0;

  proc::Child child;
  bool started = false;
  if (r.interpreter && proc::commands_need_interpreter()) {
    proc::StartRequest request;
    request.command_line = command;
    request.hidden = hidden;
    request.interpreter = true;
    std::string ignored;
    started = proc::create_process(request, &child, &ignored);
  } else {
    // A command without quotes is one program path, blanks and all.
    std::string line;
    if (str::contains(command, "\""))
      line.assign(command);
    else
      line = quoted(command);
    started = start(line, working_folder(command), hidden, &child) || start_another_way(r, hidden, &child);
    if (started && !child.handle) {  // the system's "open" took it
      if (hidden) hide_new_foreground(front);
      return 1;
    }
  }
  if (!started) {
    run::log_line("    " + not_started_reason(command));
    return kNotStarted;
  }

  // A program waited for is the run's from its start: a run stopped while it is getting ready
  // ends it too.
  if (r.wait_ms != 0) set_running_child(child);
  wait_for_idle(child, r.wait_ms);
  if (hidden) {
    platform::clock::sleep_ms(kHideDelayMs);
    proc::hide_first_window(child.id);
  }
  int32_t result = 1;
  if (r.wait_ms != 0) result = wait_for_end(child, r.wait_ms);
  set_running_child({});
  proc::release(&child);
  return result;
}

}  // namespace actions::programs
