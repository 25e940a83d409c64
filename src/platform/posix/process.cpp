/*
 * Starts, watches and stops programs and lists running processes on POSIX systems, reading process
 * facts from /proc. A command line is either split into words by split_command or passed whole to
 * /bin/sh -c, and spawn starts it with /dev/null as its standard handles, in its own process
 * group. One mutex guards two records: g_detached holds children nobody waits for, reaped without
 * blocking in create_process, release and list_processes; g_ended holds the exit codes that
 * has_ended has collected, until release. inject_fault can make the next start, or every start,
 * fail.
 */
#include "platform/process.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdint>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace platform::process {

std::string expand_environment(std::string_view text) {
  std::string out;
  size_t i = 0;
  while (i < text.size()) {
    // Only a '%' followed later by a second '%', with at least one character between them, can
    // start a name.
    size_t end = text[i] == '%' ? text.find('%', i + 1) : std::string_view::npos;
    if (end == std::string_view::npos || end == i + 1) {
      out.push_back(text[i++]);
      continue;
    }
    std::string name(text.substr(i + 1, end - i - 1));
    const char* value = std::getenv(name.c_str());
    // Only the opening '%' is copied, so the closing one may start the next name: "%NOPE%HOME%",
    // with NOPE unset and HOME=/h, gives "%NOPE/h".
    if (!value) {
      out.push_back(text[i++]);  // unknown names stay as they are
      continue;
    }
    out += value;
    i = end + 1;
  }
  return out;
}

namespace {

std::atomic<Fault> g_fault{Fault::kNone};

// True (once) when a test asked the next start to fail.
bool start_fault() {
  const Fault now = g_fault.load(std::memory_order_relaxed);
  if (now != Fault::kStart) return now == Fault::kEveryStart;
  Fault expected = Fault::kStart;
  // The exchange lets only one of two racing starts use up a single kStart; kEveryStart is never
  // cleared here.
  return g_fault.compare_exchange_strong(expected, Fault::kNone);
}

// Splits a command line at blanks and tabs; a double-quoted part may hold them.
std::vector<std::string> split_command(std::string_view line) {
  std::vector<std::string> words;
  size_t i = 0;
  auto blank = [](char c) { return c == ' ' || c == '\t'; };
  while (i < line.size()) {
    while (i < line.size() && blank(line[i])) ++i;
    if (i >= line.size()) break;
    std::string word;
    bool quoted = false;
    // Quotes are dropped, not kept, and may fall inside a word: ab"c d"e gives the one word abc
    // de, and "" gives an empty word.
    for (; i < line.size() && (quoted || !blank(line[i])); ++i) {
      if (line[i] == '"') quoted = !quoted;
      else word.push_back(line[i]);
    }
    words.push_back(word);
  }
  return words;
}

// Children started without waiting for them: collected when they end, so that they do not
// linger as ended-but-uncollected entries. Children waited for keep their exit code here once
// collected.
std::mutex g_children_lock;
std::vector<pid_t> g_detached;
std::map<pid_t, uint32_t> g_ended;

// The caller holds g_children_lock. A pid is dropped once it is reaped here, or when it is no
// longer this process's child (ECHILD); running children stay.
void collect_detached_locked() {
  std::erase_if(g_detached, [](pid_t pid) {
    int status = 0;
    const pid_t got = waitpid(pid, &status, WNOHANG);
    return got == pid || (got < 0 && errno == ECHILD);
  });
}

uint32_t exit_code_of(int status) {
  if (WIFEXITED(status)) return uint32_t(WEXITSTATUS(status));
  // A death by signal reads as 128 plus its number, e.g. SIGKILL (9) gives 137; any other status
  // gives 0.
  if (WIFSIGNALED(status)) return uint32_t(128 + WTERMSIG(status));
  return 0;
}

// Starts argv with its standard handles on /dev/null, in a process group of its own.
bool spawn(std::vector<std::string> words, std::string_view folder, pid_t* pid, std::string* error) {
  if (words.empty() || words[0].empty()) {
    if (error) *error = "No program named";
    return false;
  }
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Descriptor 0 is opened for reading and 1 and 2 for writing, so the child never shares this
  // program's terminal or pipes.
  for (int fd = 0; fd <= 2; ++fd)
    posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", fd == 0 ? O_RDONLY : O_WRONLY, 0);
  const std::string dir(folder);
  // An empty folder leaves the child in this program's working directory.
  if (!dir.empty()) posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());

  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  // The child starts with no signals blocked and every signal at its default action, and with
  // group id 0, which makes its own pid its group id; terminate relies on that group.
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &all);
  posix_spawnattr_setpgroup(&attr, 0);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

  // posix_spawnp searches PATH when argv[0] has no slash and returns an errno value rather than
  // setting errno.
  const int rc = posix_spawnp(pid, argv[0], &actions, &attr, argv.data(), environ);
  posix_spawnattr_destroy(&attr);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) {
    if (error) *error = std::strerror(rc);
    return false;
  }
  return true;
}

bool read_text(const std::string& path, std::string* text) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream all;
  all << in.rdbuf();
  *text = all.str();
  return true;
}

struct Stat {
  std::string comm;
  char state = '?';
  long parent = 0;
};

// /proc/<id>/stat: "id (name) state parent ..."; the name may itself hold ")".
bool read_stat(uint32_t id, Stat* out) {
  std::string text;
  if (!read_text("/proc/" + std::to_string(id) + "/stat", &text)) return false;
  const size_t open = text.find('(');
  // rfind takes the last ')' so a name such as "a) b" stays whole; state and parent are read after
  // it.
  const size_t close = text.rfind(')');
  if (open == std::string::npos || close == std::string::npos || close < open) return false;
  out->comm = text.substr(open + 1, close - open - 1);
  std::istringstream rest(text.substr(close + 1));
  rest >> out->state >> out->parent;
  return true;
}

std::string executable_name(uint32_t id, const std::string& fallback) {
  char target[4096];
  const std::string link = "/proc/" + std::to_string(id) + "/exe";
  const ssize_t n = readlink(link.c_str(), target, sizeof target - 1);
  // readlink does not terminate the text, so n is the length; when it fails, for example without
  // permission, the name from stat is used.
  if (n <= 0) return fallback;
  std::string path(target, size_t(n));
  constexpr std::string_view kDeleted = " (deleted)";
  if (path.size() > kDeleted.size() && path.ends_with(kDeleted)) path.resize(path.size() - kDeleted.size());
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

bool start_program(std::string_view command_line, std::string* error) {
  if (start_fault()) {
    if (error) *error = std::strerror(EACCES);
    return false;
  }
  std::vector<std::string> words = split_command(command_line);
  if (words.empty()) {
    if (error) *error = "no program named";
    return false;
  }
  std::vector<char*> argv;
  for (auto& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  pid_t pid;
  // Unlike spawn, the child keeps this program's standard handles, group and signal setup, and its
  // pid is not recorded, so it is never reaped here.
  int rc = posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ);
  if (rc != 0) {
    if (error) *error = std::strerror(rc);
    return false;
  }
  return true;
}

// ---------------------------------------------------------------- started programs

bool commands_need_interpreter() { return true; }

bool create_process(const StartRequest& request, Child* child, std::string* error) {
  *child = {};
  if (start_fault()) {
    if (error) *error = std::strerror(EACCES);
    return false;
  }
  std::vector<std::string> words;
  // With an interpreter the whole line goes to the shell unsplit, so quoting and redirection
  // follow shell rules.
  if (request.interpreter) words = {"/bin/sh", "-c", std::string(request.command_line)};
  else words = split_command(request.command_line);
  pid_t pid = 0;
  {
    std::lock_guard<std::mutex> hold(g_children_lock);
    collect_detached_locked();
  }
  if (!spawn(std::move(words), request.folder, &pid, error)) return false;
  // Handle and id are both the pid; a handle of 0 means no child.
  child->handle = uintptr_t(pid);
  child->id = uint32_t(pid);
  return true;
}

// There is no idle state to wait for, so this always returns true at once.
bool wait_until_idle(const Child&, uint32_t) { return true; }

bool has_ended(const Child& child, uint32_t* exit_code) {
  if (!child.handle) return true;
  const pid_t pid = pid_t(child.handle);
  std::lock_guard<std::mutex> hold(g_children_lock);
  auto known = g_ended.find(pid);
  // A reaped pid cannot be waited for twice, so a recorded code answers every later call until
  // release.
  if (known != g_ended.end()) {
    if (exit_code) *exit_code = known->second;
    return true;
  }
  int status = 0;
  const pid_t got = waitpid(pid, &status, WNOHANG);
  if (got == 0) return false;
  // A failed waitpid (e.g. not a child) is recorded as ended with code 0.
  const uint32_t code = got == pid ? exit_code_of(status) : 0;
  g_ended[pid] = code;
  if (exit_code) *exit_code = code;
  return true;
}

bool terminate(const Child& child) {
  if (!child.handle) return true;
  const pid_t pid = pid_t(child.handle);
  // The negative pid reaches the whole group spawn created, including programs a /bin/sh child
  // started; the pid alone is tried if that fails, and ESRCH (already gone) counts as success.
  if (kill(-pid, SIGKILL) == 0 || kill(pid, SIGKILL) == 0) return true;
  return errno == ESRCH;
}

void release(Child* child) {
  if (!child->handle) return;
  const pid_t pid = pid_t(child->handle);
  std::lock_guard<std::mutex> hold(g_children_lock);
  // A child not yet seen as ended joins g_detached so that it is reaped later and does not linger.
  if (!g_ended.erase(pid)) g_detached.push_back(pid);
  collect_detached_locked();
  *child = {};
}

bool shell_open(std::string_view file, std::string_view parameters, bool) {
  if (file.empty() || start_fault()) return false;
  std::vector<std::string> words = {std::string(file)};
  // The file is run as a program, with the parameters split into further words.
  for (std::string& w : split_command(parameters)) words.push_back(std::move(w));
  pid_t pid = 0;
  if (!spawn(std::move(words), {}, &pid, nullptr)) return false;
  std::lock_guard<std::mutex> hold(g_children_lock);
  g_detached.push_back(pid);
  return true;
}

std::string find_executable(std::string_view, std::string_view) { return {}; }

// ---------------------------------------------------------------- running processes

bool list_processes(ListMethod, std::vector<ProcessEntry>* out, std::string* error) {
  out->clear();
  {
    std::lock_guard<std::mutex> hold(g_children_lock);
    collect_detached_locked();
  }
  DIR* dir = opendir("/proc");
  if (!dir) {
    if (error) *error = std::string("The running processes cannot be listed: ") + std::strerror(errno);
    return false;
  }
  while (const dirent* entry = readdir(dir)) {
    const char* name = entry->d_name;
    // Only all-digit names are processes; "self" and other entries are skipped.
    if (!*name || std::strspn(name, "0123456789") != std::strlen(name)) continue;
    const uint32_t id = uint32_t(std::strtoul(name, nullptr, 10));
    Stat stat;
    if (!read_stat(id, &stat)) continue;  // ended meanwhile
    // Zombie (Z) and dead (X) processes have ended and are left out.
    if (stat.state == 'Z' || stat.state == 'X') continue;
    out->push_back({executable_name(id, stat.comm), id});
  }
  closedir(dir);
  std::sort(out->begin(), out->end(), [](const ProcessEntry& a, const ProcessEntry& b) { return a.id < b.id; });
  return true;
}

bool kill_process(uint32_t id, std::string* error) {
  // 0 and the negative numbers name whole groups of processes, never one process.
  if (id == 0 || id > uint32_t(INT32_MAX)) {
    if (error) *error = std::strerror(ESRCH);
    return false;
  }
  if (kill(pid_t(id), SIGKILL) != 0) {
    if (error) *error = std::strerror(errno);
    return false;
  }
  // The signal ends the process a moment later: wait (briefly) until it has ended, so that a
  // query right after the kill no longer finds it.
  for (int i = 0; i < 200; ++i) {
    Stat stat;
    // An unreadable stat means the process is already reaped.
    if (!read_stat(id, &stat) || stat.state == 'Z' || stat.state == 'X') break;
    usleep(5000);
  }
  return true;
}

uint32_t current_process_id() { return uint32_t(getpid()); }

bool is_system_process(uint32_t id) {
  if (id <= 2) return true;  // none, the first process, the kernel's thread starter
  Stat stat;
  // Processes whose parent is 2 are counted as system processes too.
  return read_stat(id, &stat) && stat.parent == 2;
}

uintptr_t first_window(uint32_t) { return 0; }
void hide_first_window(uint32_t) {}
bool enable_debug_privilege() { return false; }

// The fault stays until a start uses it up (kStart) or another fault replaces it.
void inject_fault(Fault fault) { g_fault = fault; }

}  // namespace platform::process
