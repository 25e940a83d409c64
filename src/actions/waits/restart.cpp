/*
 * Builds the value under the user's Run key that starts the script again at the current step, and
 * runs the "Wait for Restart" step with it. wait_for_restart checks whether the entry was there
 * before the step. If it was not, it may write the entry and stops the run. If it was, this run
 * was started by the entry, so the script goes on and a "Temp" entry is removed. The write and
 * remove helpers also serve other waits that ask for a restart entry.
 */
#include "actions/waits/restart.h"

#include "base/str.h"
#include "platform/fs.h"
#include "platform/sysinfo.h"
#include "run/log.h"
#include "run/run.h"
#include "script/documents.h"
#include "store/registry.h"

namespace actions::waits {

namespace {

constexpr std::string_view kRunKey = "HKEY_CURRENT_USER\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run\\";

const std::string& script_path(const engine::StepCall& call) { return script::document(call.slot).path; }

std::string entry_of(const engine::StepCall& call) { return restart_entry_path(script_path(call)); }

// Only whether the read succeeds matters; the value read is thrown away.
bool entry_exists(const std::string& path) {
  std::string held;
  return registry::read(path, &held);
}

// Whether the program was started with a script named on its command line ("-r" or "/r").
bool started_with_script() {
  // Padding both ends with a space lets a flag at the very start or end match as a whole word,
  // e.g. "prog -r x" becomes " prog -r x ", which contains " -r ".
  std::string line = str::cat({" ", platform::sysinfo::command_line(), " "});
  return str::icontains(line, " -r ") || str::icontains(line, " /r ");
}

}  // namespace

std::string restart_entry_path(std::string_view script) { return str::cat({kRunKey, str::name_of(script)}); }

std::string restart_command(std::string_view program, std::string_view script, int step_number) {
  std::string command = str::cat({"\"", program, "\""});
  if (str::icontains(program, "Zelko.exe") || str::icontains(script, ".ZKM"))
    command += str::cat({" -r \"", script, "\""});
  // Callers pass index + 1, so the step at index 4 gives "-s 5".
  return command + " -s " + str::num(step_number);
}

void write_restart_entry(const engine::StepCall& call) {
  std::string command = restart_command(platform::fs::executable_path(), script_path(call), call.index + 1);
  registry::write(entry_of(call), registry::kSz, command);
}

void remove_restart_entry(const engine::StepCall& call) { registry::remove(entry_of(call)); }

int wait_for_restart(const engine::StepCall& call) {
  std::string path = entry_of(call);
  // Read before any write below, so it tells whether an earlier run left the entry.
  bool existed = entry_exists(path);
  if (call.has("Remove")) {
    registry::remove(path);
    run::log_line(str::cat({"    Successfully removed restart entry for \"", str::name_of(script_path(call)), "\""}));
    return run::kSuccess;
  }
  std::string program = platform::fs::executable_path();
  std::string command = restart_command(program, script_path(call), call.index + 1);
  std::string_view options = call.step.options;
  // With no options, or with "Perm", the entry is always (re)written; "Temp" writes it only when
  // it was absent.
  if (options.empty() || call.has("Perm") || (call.has("Temp") && !existed))
    registry::write(path, registry::kSz, command);
  // A missing entry means this run was not started by it: the run stops here and waits for the
  // next start.
  if (!existed || (!started_with_script() && str::icontains(program, "Zelko.EXE"))) {
    run::log_line("    Successfully saved restart configuration");
    run::log_line(str::cat({"    Script will be launched next time Windows is started [", command, "]"}));
    return run::kStop;
  }
  // This run was started by the entry.
  if (call.has("Temp")) registry::remove(path);
  return run::kSuccess;
}

}  // namespace actions::waits
