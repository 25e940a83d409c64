/*
 * Writes the run log: each line is cut, its marker bytes and line ends rewritten, then appended to
 * one file whose path is worked out once (from "*\Logfile" or the executable's path) and kept
 * under a lock. The level is an atomic that log_line reads for every line, so read_run_log_level
 * at run start decides whether the whole run logs. force_log_on makes that read give level 2 until
 * force_log_off clears the flag, and append_log_raw bypasses both the level and the rewriting.
 */
#include "run/log.h"

#include <atomic>
#include <mutex>

#include "store/settings.h"
#include "base/str.h"
#include "base/widths.h"
#include "run/run.h"
#include "platform/fs.h"

namespace run {

namespace {

constexpr size_t kMaxLine = 991;

std::atomic<int> g_level{0};
std::atomic<bool> g_forced{false};

std::mutex g_path_lock;
std::string g_path;
bool g_path_known = false;

// The line as it goes into the file, with its CR LF.
std::string file_form(std::string_view line) {
  line = line.substr(0, kMaxLine);
  std::string out;
  out.reserve(line.size() + 8);
  for (size_t i = 0; i < line.size(); ++i) {
    char c = line[i];
    if (uint8_t(c) == 176) c = '%';
    else if (c == 2) c = '"';
    else if (c == '\t') c = ' ';
    else if (c == '\n' && (i == 0 || line[i - 1] != '\r')) out.push_back('\r');
    out.push_back(c);
  }
  out += "\r\n";
  return out;
}

}  // namespace

std::string current_log_file() {
  std::lock_guard<std::mutex> hold(g_path_lock);
  // The path is computed on first use and then kept; use_log_file replaces it and marks it known,
  // so a later call does not read the settings again.
  if (!g_path_known) {
    g_path = log_file_path();
    g_path_known = true;
  }
  return g_path;
}

void use_log_file(const std::string& path) {
  std::lock_guard<std::mutex> hold(g_path_lock);
  g_path = path;
  g_path_known = true;
}

void log_line(std::string_view line) {
  if (g_level.load(std::memory_order_relaxed) <= 0) return;
  platform::fs::append_file(current_log_file(), file_form(line));
}

void append_log_raw(std::string_view bytes) { platform::fs::append_file(current_log_file(), bytes); }

int log_level() { return g_level.load(std::memory_order_relaxed); }
void set_log_level(int level) { g_level.store(level, std::memory_order_relaxed); }

void read_run_log_level() {
  int level = g_forced ? 2 : settings::read_setting_number("*\\LogLevel");
  // An unattended run logs at level 1 at least, even when the setting says 0 or is missing.
  if (unattended() && level < 1) level = 1;
  set_log_level(level);
}

void force_log_on() {
  g_forced = true;
  set_log_level(2);
}

void force_log_off() {
  g_forced = false;
  settings::delete_setting("SOFTWARE\\Zelko\\LogLevel");
  set_log_level(0);
}

std::string clean_log_path(std::string_view setting) {
  size_t lead = 0;
  while (lead < setting.size() && (setting[lead] == '\t' || setting[lead] == '\r' || setting[lead] == '\n'))
    ++lead;
  std::string path(str::trim_blanks(setting.substr(lead)));
  // The first two characters are left out of the replacement, so a path that starts with two
  // backslashes keeps them while doubled ones further on become single.
  if (path.size() > 2) {
    std::string tail = path.substr(2);
    str::replace_all(tail, "\\\\", "\\");
    path = path.substr(0, 2) + tail;
  }
  if (path.size() >= 2 && path.front() == '"' && path.back() == '"') path = path.substr(1, path.size() - 2);
  return path;
}

std::string log_file_path() {
  std::string path = clean_log_path(settings::read_setting_text("*\\Logfile", width::kPath));
  if (!path.empty()) return path;
  path = platform::fs::executable_path();
  // The executable's own name ends the path, so its ".exe" is the last one.
  std::string folded = path;
  for (char& c : folded) c = str::lower(c);
  // The search runs on a lower-case copy so any case of ".exe" is found, and the replacement is
  // made in the original, e.g. "C:\Tools\Run.EXE" gives "C:\Tools\RunLog.txt".
  size_t dot = folded.rfind(".exe");
  // Without ".exe" in the path, "Log.txt" is simply appended to the whole path.
  if (dot == std::string::npos) return path + "Log.txt";
  return path.replace(dot, 4, "Log.txt");
}

}  // namespace run
