// Programs, processes, services and library calls, run as steps. Programs started here are
// copies of tests/apps/exit_with under names of their own, so that finding and ending them by
// name can never touch another program on the machine.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include "actions/programs/library_calls.h"
#include "base/str.h"
#include "actions/programs/processes.h"
#include "engine/dispatch.h"
#include "lib/calls/calls.h"
#include "platform/clock.h"
#include "platform/fs.h"
#include "platform/process.h"
#include "run/hooks.h"
#include "script/catalogue.h"
#include "store/registry.h"
#include "vars/expand.h"
#include "vars_fixture.h"

namespace {

namespace programs = actions::programs;
namespace proc = platform::process;

// Decides by the path separator the platform layer reports, not by how the tests were built, so a
// Windows build run on another system still counts as Windows here.
bool windows() { return platform::fs::separator() == '\\'; }

// A path of the build as the program sees it (under Wine a Linux path is on drive Z:).
std::string system_path(std::string path) {
  // Only absolute slash paths change: "/tmp/zelko_child_7_1" becomes "Z:\tmp\zelko_child_7_1";
  // relative paths, empty paths and paths on Windows itself come back as given.
  if (windows() && !path.empty() && path.front() == '/') {
    std::replace(path.begin(), path.end(), '/', '\\');
    path = "Z:" + path;
  }
  return path;
}

// Each test adds steps to the fixture's document and runs them one at a time. Every program copy a
// test makes is listed in copies_, so the tear-down can end and delete it even when the test stops
// midway.
class ProgramsTest : public VarsFixture {
 protected:
  void SetUp() override {
    VarsFixture::SetUp();
    // Other tests replace the call and expansion services; start from the program's own.
    programs::wire_library_calls();
  }
  void TearDown() override {
    // The processes are ended before the file is removed, so no copy keeps running once its test
    // is over.
    for (const std::string& path : copies_) {
      end_all(path);
      platform::fs::remove_file(path);
    }
    copies_.clear();
    VarsFixture::TearDown();
  }

  // Adds a step of the action's own family.
  static script::Step& step(std::string_view action, std::string_view text = {}, std::string_view options = {}) {
    // An unknown action fails the test through EXPECT, but a step is still added with the entry as
    // the lookup left it, so the test can go on.
    catalogue::Entry entry;
    EXPECT_TRUE(catalogue::lookup_action(action, &entry)) << action;
    script::Step& s = add(action, entry.family, text);
    doc().set(s.options, options);
    return s;
  }
  static script::Step& with_result(script::Step& s, std::string_view variable) {
    // Setting the output kind, its target and has_output together makes the runner store the
    // step's result in the named variable, which variable() then reads back.
    doc().set(s.output, "Variable");
    doc().set(s.output_target, variable);
    s.has_output = true;
    return s;
  }
  // Steps run through the engine's dispatcher as a script run would, in the fixture's slot kSlot,
  // using the step stored at that index.
  static int run(int index) { return engine::dispatch_step(kSlot, index, *script::step_at(kSlot, index)); }
  static int run_last() { return run(doc().step_count() - 1); }
  // Runs one new step; the step error after it.
  static std::string failure_of(std::string_view action, std::string_view text, std::string_view options = {}) {
    // The step error is cleared before the run, so the text returned belongs to this step alone
    // and not to one that failed earlier in the same test.
    step(action, text, options);
    run::clear_step_error();
    EXPECT_EQ(run_last(), run::kFailure) << action << " " << text;
    return run::step_error();
  }

  // A copy of the waiting program under a name no other program has.
  std::string child_program() {
    // The counter is static, so it keeps rising across all tests of one run. With the process id
    // also in the name, for example "zelko_child_4321_2" for the second copy made by process 4321,
    // neither two test processes nor two copies share a name.
    static int made = 0;
    std::string data;
    EXPECT_TRUE(platform::fs::read_file(ZELKO_EXIT_WITH, &data));
    std::string path = platform::fs::temp_folder() + "zelko_child_" + std::to_string(proc::current_process_id()) +
                       "_" + std::to_string(++made) + (windows() ? ".exe" : "");
    EXPECT_TRUE(platform::fs::write_file(path, data));
#ifndef _WIN32
    // The copy is written as plain data, so it needs its execute bits before it can be started.
    chmod(path.c_str(), 0755);
#endif
    // copies_ keeps the host path the file functions use, while callers get the path as the
    // started program sees it.
    copies_.push_back(path);
    return system_path(path);
  }
  static std::string file_name(const std::string& path) { return std::string(str::name_of(path)); }
  // The program is quoted so that a path with spaces still reads as one program before the
  // arguments.
  static std::string command(const std::string& program, std::string_view arguments) {
    return "\"" + program + "\" " + std::string(arguments);
  }
  static size_t count_of(const std::string& path) {
    // With kCount the query's result is the number of processes whose file name matches.
    return size_t(programs::process_query(file_name(path), programs::Operation::kCount,
                                          proc::ListMethod::kSnapshot).result);
  }
  // Waits (without a time limit of its own) until the count of a program's processes is n.
  static bool wait_for_count(const std::string& path, size_t n) {
    // 300 tries 50 ms apart give about 15 seconds, plus however long each count takes.
    for (int i = 0; i < 300; ++i) {
      if (count_of(path) == n) return true;
      platform::clock::sleep_ms(50);
    }
    return false;
  }
  static void end_all(const std::string& path) {
    // Each kill ends one process, as KillProcessEndsOnlyTheFirstProcessOfThatName shows, so up to
    // 20 rounds end up to 20 copies. A result of zero means none was found and stops the loop
    // early.
    for (int i = 0; i < 20; ++i)
      if (!programs::process_query(file_name(path), programs::Operation::kKill, proc::ListMethod::kSnapshot).result) break;
    wait_for_count(path, 0);
  }
  static std::string own_name() {
    std::vector<programs::ProcessEntry> all;
    std::string error;
    EXPECT_TRUE(programs::list_processes(&all, &error)) << error;
    // Empty when the list holds no entry with this process's id.
    for (const programs::ProcessEntry& e : all)
      if (e.id == proc::current_process_id()) return e.name;
    return {};
  }

  // Host paths of the program copies made by the current test.
  std::vector<std::string> copies_;
};

// ---------------------------------------------------------------- processes

TEST_F(ProgramsTest, TheProcessListHoldsThisProgram) {
  // The test binary's name is checked by its start only, ignoring case, so any extension after it
  // doesn't matter.
  const std::string name = own_name();
  EXPECT_TRUE(str::istarts_with(name, "zelko_tests")) << name;
}

TEST_F(ProgramsTest, ProcessQueriesByIdAndByFileName) {
  const std::string name = own_name();
  const std::string id = std::to_string(proc::current_process_id());
  // A process is named by id or by file name. A folder before the name, surrounding quotes and
  // surrounding blanks are set aside. A name of the same length with other letters, a name one
  // letter short, an id too big for 32 bits, very long queries and empty text match nothing.
  struct Case {
    std::string query;
    bool running;
  } cases[] = {
      {id, true},
      {name, true},
      {str::cat({"C:\\Tools\\", name}), true},
      {str::cat({"/opt/tools/", name}), true},
      {str::cat({"\"C:\\Program Files\\", name, "\""}), true},
      {"  " + name + "  ", true},
      {std::string(name.size(), 'x'), false},
      {name.substr(0, name.size() - 1), false},
      {"99999999999", false},  // beyond 32 bits
      {std::string(10000, '7'), false},
      {std::string(10000, 'q'), false},
      {"", false},
  };
  // Upper-casing the whole name checks that the file-name match ignores case.
  std::string upper = name;
  std::transform(upper.begin(), upper.end(), upper.begin(), [](char c) { return str::upper(c); });
  // Another copy of the tests may be running: the process found needs only to bear the name.
  const int32_t found = programs::process_query(upper, programs::Operation::kFind, proc::ListMethod::kSnapshot).result;
  // The id found is checked against a fresh list, so it only has to belong to some process of this
  // name, not to this very process.
  std::vector<programs::ProcessEntry> all;
  std::string list_error;
  ASSERT_TRUE(programs::list_processes(&all, &list_error)) << list_error;
  EXPECT_TRUE(std::any_of(all.begin(), all.end(), [&](const programs::ProcessEntry& e) {
    return int32_t(e.id) == found && str::iequals(e.name, name);
  })) << found;
  for (const Case& c : cases) {
    // Starting from the opposite of the expected value means a call that leaves the flag untouched
    // fails the check.
    bool running = !c.running;
    std::string error;
    EXPECT_TRUE(programs::process_running(c.query, &running, &error)) << error;
    EXPECT_EQ(running, c.running) << c.query.substr(0, 80);
  }
  // Both list methods must see at least this very process.
  for (proc::ListMethod method : {proc::ListMethod::kSnapshot, proc::ListMethod::kStatus})
    EXPECT_GE(programs::process_query(name, programs::Operation::kCount, method).result, 1);
}

TEST_F(ProgramsTest, KillProcessEndsOnlyTheFirstProcessOfThatName) {
  const std::string child = child_program();
  // Two copies of the same name run at once. The first argument is the exit code the copy ends
  // with, as StartWaitsForTheExitCode shows.
  for (int i = 0; i < 2; ++i) {
    step("Start", command(child, "0 60"));
    EXPECT_EQ(run_last(), run::kSuccess);
  }
  ASSERT_TRUE(wait_for_count(child, 2));
  // The full path is reduced to its file name, and only one of the two processes ends.
  step("Kill Process", child);
  EXPECT_EQ(run_last(), run::kSuccess);
  EXPECT_TRUE(wait_for_count(child, 1));
  step("Kill Process", file_name(child));
  EXPECT_EQ(run_last(), run::kSuccess);
  EXPECT_TRUE(wait_for_count(child, 0));
  // With no copy left, the step fails and names the file.
  EXPECT_EQ(failure_of("Kill Process", file_name(child)), "Unable to find process '" + file_name(child) + "'");
}

TEST_F(ProgramsTest, KillProcessById) {
  const std::string child = child_program();
  // The copy's third argument is this file, into which it writes its id. The name holds this
  // process's id, so parallel runs keep apart.
  const std::string id_file = platform::fs::temp_folder() + "zelko_child_id_" + std::to_string(proc::current_process_id());
  // Removed first, so a file left from an earlier run can't give a stale id.
  platform::fs::remove_file(id_file);
  step("Start", command(child, "0 60 \"" + system_path(id_file) + "\""));
  ASSERT_EQ(run_last(), run::kSuccess);
  std::string id;
  // Polls up to 600 times 50 ms apart, about 30 seconds, until the file exists and holds text.
  for (int i = 0; i < 600 && (!platform::fs::read_file(id_file, &id) || id.empty()); ++i) platform::clock::sleep_ms(50);
  ASSERT_FALSE(id.empty());
  step("Kill Process", id);
  EXPECT_EQ(run_last(), run::kSuccess);
  EXPECT_TRUE(wait_for_count(child, 0));
  platform::fs::remove_file(id_file);
}

// The runner never ends itself by its id, nor the system's own processes; queries that name
// nothing fail saying so.
TEST_F(ProgramsTest, KillProcessRefusals) {
  // This process's own id is refused with its own message. Id 0, and id 4 on Windows, are either
  // refused as system processes or not found, and the test accepts both.
  const std::string self = std::to_string(proc::current_process_id());
  EXPECT_EQ(failure_of("Kill Process", self),
            "Process '" + self + "' is this program itself; name its program file to end it");
  const std::string zero = failure_of("Kill Process", "0");
  EXPECT_TRUE(zero == "Process '0' belongs to the system and is not ended" ||
              zero == "Unable to find process '0'") << zero;
  if (windows()) {
    const std::string four = failure_of("Kill Process", "4");
    EXPECT_TRUE(four == "Process '4' belongs to the system and is not ended" ||
                four == "Unable to find process '4'") << four;
  }
  // Eleven digits exceed 32 bits, and the error quotes the query unchanged.
  EXPECT_EQ(failure_of("Kill Process", "99999999999"), "Unable to find process '99999999999'");
  // The step error holds the start of the long query.
  const std::string long_error = failure_of("Kill Process", std::string(10000, 'k'));
  EXPECT_TRUE(long_error.starts_with("Unable to find process 'kkkk")) << long_error.substr(0, 40);
  // A query of blanks alone is quoted as given in the error.
  EXPECT_EQ(failure_of("Kill Process", "  "), "Unable to find process '  '");
}

// ---------------------------------------------------------------- starting programs

TEST_F(ProgramsTest, StartWaitsForTheExitCode) {
  // Exit code 3 is stored in "code". The log shows the command as it reads after variable
  // expansion, here unchanged.
  const std::string child = child_program();
  with_result(step("Start", command(child, "3"), "Wait"), "code");
  EXPECT_EQ(run_last(), run::kSuccess);
  EXPECT_EQ(variable("code"), "3");
  const std::vector<std::string> lines = log_lines();
  EXPECT_NE(std::find(lines.begin(), lines.end(), "    Translated run buffer: [" + command(child, "3") + "]"),
            lines.end());
}

TEST_F(ProgramsTest, AProgramStillRunningAfterTheWaitLimitFailsTheStep) {
  const std::string child = child_program();
  script::Step& s = step("Start", command(child, "0 60"), "Wait,Hidden");
  // The limit is one second. The step fails with the limit in its message but does not end the
  // program, which TearDown ends later.
  doc().set(s.timeout, "1");
  run::clear_step_error();
  EXPECT_EQ(run_last(), run::kFailure);
  EXPECT_EQ(run::step_error(), "Program still running after timeout limit of 1 seconds");
  EXPECT_EQ(count_of(child), 1u) << "the program runs on";
}

// A run that stops while the launcher waits ends the program in its clean-up.
TEST_F(ProgramsTest, TheCleanUpEndsTheProgramWaitedFor) {
  const std::string child = child_program();
  with_result(step("Start", command(child, "0 600"), "Wait"), "code");
  // -2 marks that run(0) has not yet returned in the other thread; this thread meanwhile runs the
  // end-program hooks that a stopping run would.
  std::atomic<int> result{-2};
  std::thread waiting([&] { result = run(0); });
  const bool started = wait_for_count(child, 1);
  // Until the launcher has taken the program as the one it waits for, the clean-up finds none.
  for (int i = 0; i < 600 && result == -2; ++i) {
    run::run_hooks(run::Hook::kEndProgram, kSlot);
    platform::clock::sleep_ms(50);
  }
  waiting.join();
  EXPECT_TRUE(started);
  // Ending the program ends the wait normally, so the step still succeeds and stores an exit code.
  EXPECT_EQ(result, run::kSuccess);
  EXPECT_FALSE(variable("code").empty());
  EXPECT_TRUE(wait_for_count(child, 0));
}

TEST_F(ProgramsTest, ACommandThatCannotStartFails) {
  // A name that no path holds fails after every start method, and the step error and the log carry
  // the same text.
  const std::string name = "zelko_no_such_program_here";
  EXPECT_EQ(failure_of("Start", name), "Unable to start [" + name + "] with any method");
  const std::vector<std::string> lines = log_lines();
  EXPECT_NE(std::find(lines.begin(), lines.end(), "    Unable to start [" + name + "] with any method"), lines.end());
  const std::string long_name(300, 'n');
  // A 300-character name is cut to its first 121 characters, followed by "...", in the message.
  EXPECT_EQ(failure_of("Launch Document", long_name), "Unable to start [" + long_name.substr(0, 121) + "...] with any method");
}

TEST_F(ProgramsTest, EveryActionButAutoRunsNeedsItsText) {
  // Each listed action is tried with empty text and must give the same message. Manage AutoRuns
  // with List needs no text and succeeds.
  for (const char* action : {"Start", "Kill Process", "Launch Document", "MS-DOS Command", "Control Panel App",
                             "Start Service", "Stop Service", "Service Startup Type", "Send Command",
                             "Call DLL Function", "Call Script"})
    EXPECT_EQ(failure_of(action, ""), "No program name or command line provided") << action;
  step("Manage AutoRuns", "", "List");
  EXPECT_EQ(run_last(), run::kSuccess);
}

TEST_F(ProgramsTest, AScriptCannotCallItself) {
  // The document's own path, given as the script to call, is refused before anything runs.
  EXPECT_EQ(failure_of("Call Script", doc().path), "A script cannot call itself (it would cause an endless loop)");
}

TEST_F(ProgramsTest, CommandsGoThroughTheShellWhereCommandsNeedOne) {
  // Skipped where commands start directly as programs. Otherwise "exit 5" must reach a shell,
  // whose exit status becomes the stored result.
  if (!proc::commands_need_interpreter()) GTEST_SKIP() << "commands start as programs here";
  with_result(step("MS-DOS Command", "exit 5", "Wait"), "code");
  EXPECT_EQ(run_last(), run::kSuccess);
  EXPECT_EQ(variable("code"), "5");
  const std::string out = platform::fs::temp_folder() + "zelko_shell_" + std::to_string(proc::current_process_id());
  // The single quotes keep the shell from splitting the temp path. The redirected "hello\n" in the
  // file shows the line ran through the shell.
  step("MS-DOS Command", "echo hello > '" + out + "'", "Wait");
  EXPECT_EQ(run_last(), run::kSuccess);
  std::string text;
  EXPECT_TRUE(platform::fs::read_file(out, &text));
  EXPECT_EQ(text, "hello\n");
  platform::fs::remove_file(out);
}

// ---------------------------------------------------------------- what needs Windows

TEST_F(ProgramsTest, WhatThisSystemLacksFailsSayingSo) {
  // Services and window commands fail with fixed messages. Control Panel App still turns its text
  // into a command, which then fails to start, so each error shows the command chosen: "device
  // manager" in lower case still matches, and text with no match gives plain control.exe.
  if (windows()) GTEST_SKIP() << "services and windows are there";
  for (const char* action : {"Start Service", "Stop Service", "Service Startup Type"})
    EXPECT_EQ(failure_of(action, "ZelkoTestService"), "Services are not available on this platform") << action;
  EXPECT_EQ(failure_of("Send Command", "57600"), "Sending commands to windows is not available on this platform");
  struct Case {
    const char* text;
    const char* command;
  } applets[] = {
      {"Mouse", "rundll32.exe Shell32.dll Control_RunDLLA main.cpl @0"},
      {"Advanced System", "rundll32.exe Shell32.dll Control_RunDLLA sysdm.cpl,,3"},
      {"device manager", "rundll32.exe DevMgr.dll DeviceManager_ExecuteA"},
      {"Fonts", "control.exe fonts"},
      {"anything else", "control.exe"},
  };
  for (const Case& c : applets)
    EXPECT_EQ(failure_of("Control Panel App", c.text), std::string("Unable to start [") + c.command + "] with any method");
}

TEST_F(ProgramsTest, AMissingServiceFailsWithTheSystemsReason) {
  // On Windows the service manager answers, so the error is whatever it reports and never the
  // platform message.
  if (!windows()) GTEST_SKIP() << "no service manager here";
  for (const char* action : {"Start Service", "Stop Service", "Service Startup Type"}) {
    const std::string error = failure_of(action, "ZelkoNoSuchService");
    EXPECT_FALSE(error.empty()) << action;
    EXPECT_EQ(error.find("not available"), std::string::npos) << error;
  }
}

// ---------------------------------------------------------------- AutoRun entries

TEST_F(ProgramsTest, AutoRunEntriesAreAddedListedAndRemoved) {
  // Add names the entry after the program file without its extension and stores the whole path as
  // an expandable string. List writes name=command lines ending in CR LF. Remove finds the name
  // inside longer text, and a second Remove finds nothing.
  const std::string program = windows() ? "C:\\Tools\\ZelkoAutoRunTest.exe" : "/opt/tools/ZelkoAutoRunTest.exe";
  const std::string value = "HKEY_CURRENT_USER\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run\\ZelkoAutoRunTest";
  step("Manage AutoRuns", program, "Add");
  EXPECT_EQ(run_last(), run::kSuccess);
  std::string data;
  EXPECT_TRUE(registry::read(value, &data));
  EXPECT_EQ(data, program);
  EXPECT_EQ(registry::last_type(), registry::kExpandSz);

  with_result(step("Manage AutoRuns", "", "List"), "list");
  EXPECT_EQ(run_last(), run::kSuccess);
  EXPECT_NE(variable("list").find("ZelkoAutoRunTest=" + program + "\r\n"), std::string::npos) << variable("list");

  step("Manage AutoRuns", "please remove ZelkoAutoRunTest now", "Remove");
  EXPECT_EQ(run_last(), run::kSuccess);
  EXPECT_FALSE(registry::read(value, &data));
  EXPECT_EQ(failure_of("Manage AutoRuns", "ZelkoAutoRunTest", "Remove"), "No AutoRun entry matches 'ZelkoAutoRunTest'");
  EXPECT_EQ(failure_of("Manage AutoRuns", "", "Add"), "No program name or command line provided");
}

// ---------------------------------------------------------------- library calls

TEST_F(ProgramsTest, CallDllFunction) {
  // Each call's library goes in value[0]. "cdecl" in the options selects that calling form for
  // take12_c, and constant names and arithmetic such as -2*3 in the arguments are worked out
  // before the call.
  const std::string library = system_path(ZELKO_CALLTARGET);
  struct Case {
    const char* text;
    const char* options;
    const char* result;
  } cases[] = {
      {"take12_std(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12)", "", "13"},
      {"take12_c(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 30)", "cdecl", "31"},
      {"take12_std( MB_ICONQUESTION, -2*3 )", "", "32"},
      {"take0_std", "", "77"},
      {"copy_text(%copy, \"hello, world\")", "", "12"},
  };
  for (const Case& c : cases) {
    script::Step& s = with_result(step("Call DLL Function", c.text, c.options), "r");
    doc().set(s.value[0], library);
    run::clear_step_error();
    EXPECT_EQ(run_last(), run::kSuccess) << c.text << ": " << run::step_error();
    EXPECT_EQ(variable("r"), c.result) << c.text;
  }
  // The first argument, a variable that didn't exist yet, is written back by the call. Each
  // argument is also stored in a parameterN variable by its position.
  EXPECT_EQ(variable("copy"), "hello, world");
  EXPECT_EQ(variable("parameter2"), "hello, world");

  struct Failure {
    const char* library;
    std::string text;
    std::string error;
  } failures[] = {
      {ZELKO_CALLTARGET, "NoSuchFunction(1)", "The function call \"NoSuchFunctionExA\" could not be located"},
      {"zelko_no_such_library.dll", "take0_std()", "The function call \"take0_stdExA\" could not be located"},
      {ZELKO_CALLTARGET, "take12_std(1,2,3,4,5,6,7,8,9,10,11,12,13)", "Parameter count incorrect (13)"},
  };
  // A missing function and a missing library give the same kind of error, quoting the name with
  // "ExA" added. Thirteen arguments are refused, while the twelve above were accepted.
  for (const Failure& f : failures) {
    script::Step& s = step("Call DLL Function", f.text);
    doc().set(s.value[0], system_path(f.library));
    run::clear_step_error();
    EXPECT_EQ(run_last(), run::kFailure) << f.text;
    EXPECT_EQ(run::step_error(), f.error);
  }

  // Two megabytes of argument are cut to the argument's buffer.
  script::Step& big = with_result(step("Call DLL Function", "copy_text(%big, \"" + std::string(2 << 20, 'z') + "\")"), "r");
  doc().set(big.value[0], library);
  EXPECT_EQ(run_last(), run::kSuccess) << run::step_error().substr(0, 200);
  // 2 << 20 is 2,097,152 bytes. Both the result and the copied text are one byte shorter than
  // calls::kArgumentBuffer.
  EXPECT_EQ(variable("r"), std::to_string(calls::kArgumentBuffer - 1));
  EXPECT_EQ(variable("big").size(), calls::kArgumentBuffer - 1);

  // A function of a library of the script's own is not known: an existing variable is a value
  // there, so "%copy" now passes "hello, world" as two arguments.
  script::Step& again = with_result(step("Call DLL Function", "copy_text(%copy, \"x\")"), "r");
  doc().set(again.value[0], library);
  EXPECT_EQ(run_last(), run::kSuccess);
  // Here "r" is 5, not 12, and "copy" keeps its earlier value.
  EXPECT_EQ(variable("r"), "5");
  EXPECT_EQ(variable("copy"), "hello, world");
}

TEST_F(ProgramsTest, WindowsApi) {
  // The same checks run against the C library's functions where the Windows ones don't exist.
  const char* length = windows() ? "lstrlenA" : "strlen";
  const char* own_id = windows() ? "GetCurrentProcessId" : "getpid";
  // "%n = ..." also stores the result in n, besides the step's output "out". The quoted argument
  // lands in parameter1 without its quotes.
  with_result(add("Windows API", 16, str::cat({"%n = ", length, "( \"hello\" )"})), "out");
  EXPECT_EQ(run_last(), run::kSuccess) << run::step_error();
  EXPECT_EQ(variable("out"), "5");
  EXPECT_EQ(variable("n"), "5");
  EXPECT_EQ(variable("parameter1"), "hello");

  // No parenthesis: no arguments. An unclosed quote runs to the end of the text.
  with_result(add("Windows API", 16, own_id), "out");
  EXPECT_EQ(run_last(), run::kSuccess) << run::step_error();
  EXPECT_EQ(variable("out"), std::to_string(proc::current_process_id()));
  with_result(add("Windows API", 16, str::cat({length, "(\"abc, def)"})), "out");
  EXPECT_EQ(run_last(), run::kSuccess);
  // 8 is the length of abc, def, so the comma inside the unclosed quote didn't split the argument,
  // and the closing parenthesis was not taken into it.
  EXPECT_EQ(variable("out"), "8");

  struct Failure {
    std::string text;
    std::string error;
  } failures[] = {
      {"", "No function call given"},
      {"ZelkoNoSuchFunction", "The function call \"ZelkoNoSuchFunctionExA\" could not be located"},
      {str::cat({length, "(1,2,3,4,5,6,7,8,9,10,11,12,13)"}), "Parameter count incorrect (13)"},
  };
  // Empty text fails before any lookup. The other failures match those of Call DLL Function.
  for (const Failure& f : failures) {
    add("Windows API", 16, f.text);
    run::clear_step_error();
    EXPECT_EQ(run_last(), run::kFailure) << f.text;
    EXPECT_EQ(run::step_error(), f.error);
  }
}

// A variable that exists is a value in a call text, except where the function only writes.
TEST_F(ProgramsTest, OutputVariablesOfWrittenArgumentsSurviveTheExpansion) {
  vars::write_variable("pos", "10,20");
  vars::write_variable("h", "123");
  vars::write_variable("title", "old");
  const script::Step& s = add("Windows API", 16);
  // The expansion is tested directly through expand_call_text, for step 0 in kSlot.
  const engine::StepCall call{kSlot, 0, false, s};
  // GetCursorPos only writes its argument, so %pos stays. GetWindowText keeps %title but expands
  // %h to 123. SetWindowTextA and lstrcat have every variable expanded. "%pos%h" isn't a lone
  // written argument, so both expand into "10,20123". The target before "=" is expanded too.
  const std::pair<const char*, const char*> cases[] = {
      {"GetCursorPos( %pos )", "GetCursorPos( %pos )"},
      {"GetWindowText(%h, %title, 255)", "GetWindowText(123, %title, 255)"},
      {"SetWindowTextA(%h, %title)", "SetWindowTextA(123, old)"},
      {"GetWindowRect(%h, %pos)", "GetWindowRect(123, %pos)"},
      {"lstrcat(%title, \"x\")", "lstrcat(old, \"x\")"},
      {"GetCursorPos( %pos%h )", "GetCursorPos( 10,20123 )"},
      {"%pos = GetTickCount()", "10,20 = GetTickCount()"},
  };
  for (const auto& [text, expanded] : cases) EXPECT_EQ(programs::expand_call_text(call, text), expanded) << text;
}

TEST_F(ProgramsTest, ConstantNamesAreExpandedInEveryParameter) {
  // Named constants joined by | become one number. "vbYesNo" isn't a known constant here and stays
  // as text.
  EXPECT_EQ(vars::ExpandText("MB_YESNO | MB_ICONQUESTION", kSlot, 0), "36");
  EXPECT_EQ(vars::ExpandText("style WS_POPUP", kSlot, 0), "style 2147483648");
  EXPECT_EQ(vars::ExpandText("vbYesNo", kSlot, 0), "vbYesNo");
}

}  // namespace
