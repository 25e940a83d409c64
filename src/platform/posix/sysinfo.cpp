// Machine facts on a system without the Windows desktop: the process, the user's home folders
// and the C library's locale and time zone. There is no screen and no window here.
#include "platform/sysinfo.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <pwd.h>
#include <sys/sysinfo.h>
#include <unistd.h>

#include "platform/fs.h"

namespace platform::sysinfo {

namespace {

constexpr const char* kMonths[12] = {"January", "February", "March",     "April",   "May",      "June",
                                     "July",    "August",   "September", "October", "November", "December"};
constexpr const char* kWeekdays[7] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                      "Thursday", "Friday", "Saturday"};

std::string env(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

std::string home() {
  std::string h = env("HOME");
  if (!h.empty()) return h;
  const passwd* pw = getpwuid(geteuid());
  return (pw && pw->pw_dir) ? pw->pw_dir : "";
}

std::string under_home(const char* rest) {
  std::string h = home();
  return h.empty() ? h : h + rest;
}

}  // namespace

std::string current_directory() {
  std::string dir(4096, '\0');
  if (!getcwd(dir.data(), dir.size())) return {};
  dir.resize(std::strlen(dir.c_str()));
  while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  return dir;
}

std::string command_line() {
  std::string raw;
  if (!fs::read_file("/proc/self/cmdline", &raw)) return {};
  while (!raw.empty() && raw.back() == '\0') raw.pop_back();
  for (char& c : raw) {
    if (c == '\0') c = ' ';
  }
  return raw;
}

std::string user_name() {
  const passwd* pw = getpwuid(geteuid());
  if (pw && pw->pw_name) return pw->pw_name;
  return env("USER");
}

std::string windows_folder() { return "/usr"; }
std::string system_folder() { return "/usr/lib"; }

std::string create_temp_file(const std::string& folder) {
  std::string name = folder + "zelkoXXXXXX";
  const int fd = mkstemp(name.data());
  if (fd < 0) return {};
  close(fd);
  return name;
}

std::string special_folder(Folder folder) {
  switch (folder) {
    case Folder::kStartMenu: return under_home("/.local/share/applications");
    case Folder::kDesktop: return under_home("/Desktop");
    case Folder::kDocuments: return under_home("/Documents");
    case Folder::kAppData: {
      std::string data = env("XDG_DATA_HOME");
      return data.empty() ? under_home("/.local/share") : data;
    }
  }
  return {};
}

OsVersion os_version() { return {}; }

int user_language() {
  // Two-letter language codes of the locale name, mapped to the primary language numbers.
  static constexpr struct {
    const char* code;
    int id;
  } kCodes[] = {{"ar", 0x01}, {"zh", 0x04}, {"cs", 0x05}, {"da", 0x06}, {"de", 0x07}, {"el", 0x08},
                {"en", 0x09}, {"es", 0x0A}, {"fi", 0x0B}, {"fr", 0x0C}, {"it", 0x10}, {"ja", 0x11},
                {"ko", 0x12}, {"nl", 0x13}, {"nb", 0x14}, {"nn", 0x14}, {"no", 0x14}, {"pl", 0x15},
                {"pt", 0x16}, {"ro", 0x18}, {"ru", 0x19}, {"hr", 0x1A}, {"sv", 0x1D}, {"th", 0x1E},
                {"tr", 0x1F}, {"uk", 0x22}, {"sl", 0x24}, {"lv", 0x26}, {"lt", 0x27}, {"fa", 0x29},
                {"hi", 0x39}, {"pa", 0x46}};
  std::string locale = env("LC_ALL");
  if (locale.empty()) locale = env("LC_MESSAGES");
  if (locale.empty()) locale = env("LANG");
  for (const auto& c : kCodes) {
    if (locale.compare(0, 2, c.code) == 0) return c.id;
  }
  return 0x09;
}

int timezone_bias_minutes() {
  tzset();
  return int(timezone / 60);
}

uint64_t memory_total() {
  struct sysinfo si;
  if (::sysinfo(&si) != 0) return 0;
  return uint64_t(si.totalram) * si.mem_unit;
}

uint64_t memory_available() {
  struct sysinfo si;
  if (::sysinfo(&si) != 0) return 0;
  return uint64_t(si.freeram) * si.mem_unit;
}

std::string date_picture(const clock::LocalTime& t, const char* picture) {
  const std::string p = picture;
  const bool month_ok = t.month >= 1 && t.month <= 12;
  const bool weekday_ok = t.weekday >= 0 && t.weekday <= 6;
  if (p == "MMMM" && month_ok) return kMonths[t.month - 1];
  if (p == "MMM" && month_ok) return std::string(kMonths[t.month - 1], 3);
  if (p == "dddd" && weekday_ok) return kWeekdays[t.weekday];
  if (p == "ddd" && weekday_ok) return std::string(kWeekdays[t.weekday], 3);
  return {};
}

// The United States defaults, as a fresh Windows installation has them.
std::string short_date_now() {
  const clock::LocalTime t = clock::local_time();
  return std::to_string(t.month) + "/" + std::to_string(t.day) + "/" + std::to_string(t.year);
}

std::string time_now() {
  const clock::LocalTime t = clock::local_time();
  const int h12 = t.hour % 12 == 0 ? 12 : t.hour % 12;
  char text[32];
  std::snprintf(text, sizeof text, "%d:%02d:%02d %s", h12, t.minute, t.second, t.hour < 12 ? "AM" : "PM");
  return text;
}

int color_depth() { return 0; }
int monitor_count() { return 0; }
void screen_size(int* width, int* height) { *width = *height = 0; }
bool second_monitor_size(int* width, int* height) {
  *width = *height = 0;
  return false;
}
bool cursor_position(int* x, int* y) {
  *x = *y = 0;
  return false;
}

uintptr_t foreground_window() { return 0; }
bool is_window(uintptr_t) { return false; }
bool window_rect(uintptr_t, WindowRect* rect) {
  *rect = {};
  return false;
}
std::string window_text(uintptr_t, size_t) { return {}; }
std::string window_class(uintptr_t) { return {}; }
uint32_t window_id(uintptr_t) { return 0; }
uint32_t window_user_data(uintptr_t) { return 0; }

std::string file_version(const std::string&) { return {}; }

}  // namespace platform::sysinfo
