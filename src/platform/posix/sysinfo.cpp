// Machine facts on a system without the Windows desktop: the process, the user's home folders
// and the C library's locale and time zone; the processor, memory, volumes and system release
// from the kernel. There is no screen and no window here.
#include "platform/sysinfo.h"
#include "platform/posix/os_path.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <pwd.h>
#include <sys/statvfs.h>
#include <sys/sysinfo.h>
#include <sys/utsname.h>
#include <unistd.h>

#if defined(__i386__) || defined(__x86_64__)
#include <cpuid.h>
#include <x86intrin.h>
// Defined only for x86 builds, where cpuid and measure_processor_mhz use the compiler's cpuid and
// time-stamp counter helpers; elsewhere both report nothing.
#define ZELKO_X86 1
#endif

#include "platform/fs.h"

namespace platform::sysinfo {

namespace {

constexpr const char* kMonths[12] = {"January", "February", "March",     "April",   "May",      "June",
                                     "July",    "August",   "September", "October", "November", "December"};
// Index 0 is Sunday, matching the 0 to 6 weekday range that date_picture checks before indexing.
constexpr const char* kWeekdays[7] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                      "Thursday", "Friday", "Saturday"};

std::string env(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

// HOME wins when set. Otherwise the password database entry for the effective user supplies the
// folder, and an empty string means neither is known.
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
  // A path longer than the 4096-byte buffer makes getcwd fail, and the caller gets an empty
  // string.
  if (!getcwd(dir.data(), dir.size())) return {};
  // Shrinks to the text getcwd wrote. Trailing slashes are then trimmed, but a lone "/" for the
  // root is kept.
  dir.resize(std::strlen(dir.c_str()));
  while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  return dir;
}

std::string command_line() {
  std::string raw;
  // The kernel file separates arguments with NUL bytes, as in "prog\0-v\0x\0". Trailing NULs go
  // first, so the result is "prog -v x" with no trailing space.
  if (!fs::read_file("/proc/self/cmdline", &raw)) return {};
  while (!raw.empty() && raw.back() == '\0') raw.pop_back();
  for (char& c : raw) {
    if (c == '\0') c = ' ';
  }
  return raw;
}

std::string user_name() {
  // The account name of the effective user is preferred; USER is read only when the lookup gives
  // nothing.
  const passwd* pw = getpwuid(geteuid());
  if (pw && pw->pw_name) return pw->pw_name;
  return env("USER");
}

std::string windows_folder() { return "/usr"; }
std::string system_folder() { return "/usr/lib"; }

std::string create_temp_file(const std::string& folder) {
  // The folder is joined without a separator, so it must end with one. mkstemp replaces the six
  // X's with a unique suffix and creates the file.
  std::string name = folder + "zelkoXXXXXX";
  const int fd = mkstemp(name.data());
  if (fd < 0) return {};
  // Only the descriptor is closed; the empty file stays on disk under the returned name for the
  // caller to use and remove.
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
  // LC_ALL, then LC_MESSAGES, then LANG, with the first non-empty one winning.
  std::string locale = env("LC_ALL");
  if (locale.empty()) locale = env("LC_MESSAGES");
  if (locale.empty()) locale = env("LANG");
  for (const auto& c : kCodes) {
    // Only the first two characters count: "en_US.UTF-8" matches "en" and gives 0x09, while "C" or
    // "POSIX" match nothing.
    if (locale.compare(0, 2, c.code) == 0) return c.id;
  }
  // An unset or unmatched locale falls back to the same number as English.
  return 0x09;
}

int timezone_bias_minutes() {
  // tzset loads TZ so that timezone holds the standard-time offset in seconds west of UTC. UTC+1
  // gives -3600 and so -60; daylight saving is not included.
  tzset();
  return int(timezone / 60);
}

uint64_t memory_total() {
  struct sysinfo si;
  if (::sysinfo(&si) != 0) return 0;
  // totalram counts units of mem_unit bytes, so the product is in bytes: 2,000,000 units of 4096
  // bytes give 8,192,000,000.
  return uint64_t(si.totalram) * si.mem_unit;
}

uint64_t memory_available() {
  struct sysinfo si;
  if (::sysinfo(&si) != 0) return 0;
  // Counts free RAM only, whereas memory_status prefers MemAvailable.
  return uint64_t(si.freeram) * si.mem_unit;
}

// Only four pictures are known. "MMMM" and "MMM" give the full or three-letter month for months 1
// to 12, and "dddd" and "ddd" give the weekday for 0 to 6; month 9 with "MMM" gives "Sep". Any
// other picture or an out-of-range field gives an empty string.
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
  // There is no zero padding: month 3, day 7 gives "3/7/" followed by the year.
  return std::to_string(t.month) + "/" + std::to_string(t.day) + "/" + std::to_string(t.year);
}

std::string time_now() {
  const clock::LocalTime t = clock::local_time();
  // Hours 0 and 12 both show as 12: 0:05:09 becomes "12:05:09 AM" and 13:05:09 becomes "1:05:09
  // PM".
  const int h12 = t.hour % 12 == 0 ? 12 : t.hour % 12;
  char text[32];
  std::snprintf(text, sizeof text, "%d:%02d:%02d %s", h12, t.minute, t.second, t.hour < 12 ? "AM" : "PM");
  return text;
}

// No screen is reachable, so the display queries report zeros and the position queries also return
// false.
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

// With no windows, every handle is 0 and each window query gives an empty or zero answer.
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

// ---------------------------------------------------------------- hardware details

namespace {

// The "name : value" lines of a /proc file up to its first blank line (the first processor
// of /proc/cpuinfo).
std::string proc_field(const std::string& file, const char* name) {
  // The whole file is read on each call, so processor_facts reads /proc/cpuinfo once per field it
  // asks for.
  std::string data;
  if (!fs::read_file(file, &data)) return {};
  const size_t length = std::strlen(name);
  size_t at = 0;
  while (at < data.size()) {
    size_t end = data.find('\n', at);
    if (end == std::string::npos) end = data.size();
    // An empty line ends the search, so only the first block is looked at; in /proc/cpuinfo that
    // is the first processor.
    if (end == at) break;
    std::string_view line(data.data() + at, end - at);
    if (line.compare(0, length, name) == 0) {
      size_t colon = line.find(':');
      // A name matches only when the next non-blank character after it is the colon. Asking for
      // "model" skips "model name : ..." because 'n' follows, and takes "model : 158".
      if (colon != std::string_view::npos && line.find_first_not_of(" \t", length) == colon) {
        std::string_view value = line.substr(colon + 1);
        while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
        return std::string(value);
      }
    }
    at = end + 1;
  }
  return {};
}

std::string cpu_field(const char* name) { return proc_field("/proc/cpuinfo", name); }

// The leading digits of text as a number; -1 when it does not start with one.
long long leading(const std::string& text) {
  // "8048208 kB" gives 8048208. An empty string, or one starting with a space or a letter, gives
  // -1, which callers treat as missing.
  if (text.empty() || text[0] < '0' || text[0] > '9') return -1;
  return std::strtoll(text.c_str(), nullptr, 10);
}

// The numbers of a kernel release "6.1.0-18-amd64": 6, 1 and 0.
void release_numbers(const char* release, long long out[3]) {
  out[0] = out[1] = out[2] = -1;
  const char* p = release;
  for (int i = 0; i < 3 && *p >= '0' && *p <= '9'; ++i) {
    char* end = nullptr;
    out[i] = std::strtoll(p, &end, 10);
    p = end;
    // Parsing stops at the first number not followed by a dot. "5.15" sets 5 and 15 and leaves the
    // third at -1, and a release starting with a letter leaves all three at -1.
    if (*p != '.') break;
    ++p;
  }
}

// The names Windows gives the machine types.
std::string architecture_name(const std::string& machine) {
  if (machine == "x86_64") return "AMD64";
  // Any four-character "i?86" name, such as "i686", becomes "x86"; other names such as "armv7l"
  // pass through unchanged.
  if (machine.size() == 4 && machine[0] == 'i' && machine.compare(2, 2, "86") == 0) return "x86";
  if (machine == "aarch64") return "ARM64";
  return machine;
}

std::string os_release_name() {
  std::string data;
  if (!fs::read_file("/etc/os-release", &data) && !fs::read_file("/usr/lib/os-release", &data)) return {};
  size_t at = data.find("PRETTY_NAME=");
  // A match that does not start a line, as inside another key, is dropped in favour of a search
  // for the key directly after a newline.
  if (at != 0 && at != std::string::npos && data[at - 1] != '\n') at = data.find("\nPRETTY_NAME=");
  if (at == std::string::npos) return {};
  at = data.find('=', at) + 1;
  size_t end = data.find('\n', at);
  std::string value = data.substr(at, end == std::string::npos ? std::string::npos : end - at);
  // One pair of matching quotes is removed, so PRETTY_NAME="Some Linux 1" gives Some Linux 1.
  // Unquoted or mismatched values are kept as they are.
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
    value = value.substr(1, value.size() - 2);
  return value;
}

}  // namespace

bool cpuid(uint32_t leaf, CpuidRegisters* out) {
  *out = {};
#ifdef ZELKO_X86
  unsigned a = 0, b = 0, c = 0, d = 0;
  // __get_cpuid fails for a leaf above the highest one the processor reports, and the registers
  // then stay zero from the reset above.
  if (!__get_cpuid(leaf, &a, &b, &c, &d)) return false;
  *out = {a, b, c, d};
  return true;
#else
  (void)leaf;
  return false;
#endif
}

// Counts time-stamp ticks across a sleep of span_ms and divides by the elapsed microseconds. That
// gives ticks per microsecond, which is MHz: 300,000,000 ticks over 100,000 us give 3000.
double measure_processor_mhz(uint32_t span_ms) {
#ifdef ZELKO_X86
  timespec t0, t1;
  clock_gettime(CLOCK_MONOTONIC, &t0);
  const uint64_t c0 = __rdtsc();
  usleep(useconds_t(span_ms) * 1000);
  const uint64_t c1 = __rdtsc();
  clock_gettime(CLOCK_MONOTONIC, &t1);
  // Elapsed time comes from the monotonic clock rather than from span_ms, since usleep may sleep
  // longer than asked.
  const double us = double(t1.tv_sec - t0.tv_sec) * 1e6 + double(t1.tv_nsec - t0.tv_nsec) / 1e3;
  return us > 0 ? double(c1 - c0) / us : 0;
#else
  (void)span_ms;
  return 0;
#endif
}

ProcessorFacts processor_facts() {
  ProcessorFacts facts;
  utsname u{};
  // uname supplies the machine type ("x86_64" becomes "AMD64"), which becomes the prefix of the
  // identifier below.
  if (uname(&u) == 0) facts.architecture = architecture_name(u.machine);
  facts.name = cpu_field("model name");
  const std::string vendor = cpu_field("vendor_id");
  const long long family = leading(cpu_field("cpu family"));
  const long long model = leading(cpu_field("model"));
  const long long stepping = leading(cpu_field("stepping"));
  // The identifier and revision are built only when the vendor and all three numbers were found;
  // otherwise both keep the struct's defaults.
  if (!vendor.empty() && family >= 0 && model >= 0 && stepping >= 0) {
    std::string kind = facts.architecture;
    // On 64-bit x86, "GenuineIntel" yields the prefix "Intel64" and any other vendor keeps
    // "AMD64", giving text such as "Intel64 Family 6 Model 158 Stepping 10, GenuineIntel".
    if (kind == "AMD64") kind = vendor == "GenuineIntel" ? "Intel64" : "AMD64";
    char text[160];
    std::snprintf(text, sizeof text, "%s Family %lld Model %lld Stepping %lld, %s", kind.c_str(), family, model,
                  stepping, vendor.c_str());
    facts.identifier = text;
    // Puts the model in the high byte and the stepping in the low one, as four hex digits: model
    // 158 and stepping 10 give "9e0a".
    std::snprintf(text, sizeof text, "%04llx", ((model & 0xFF) << 8) | (stepping & 0xFF));
    facts.revision = text;
  }
  const long online = sysconf(_SC_NPROCESSORS_ONLN);
  // The online count is clamped to 0 through 256, and a failed sysconf gives 0.
  facts.count = online < 0 ? 0 : online > 256 ? 256 : int(online);
  const std::string mhz = cpu_field("cpu MHz");
  // The first processor's reported clock, rounded: "2893.204" gives 2893. A missing field leaves
  // mhz unchanged.
  if (!mhz.empty()) facts.mhz = int32_t(std::lround(std::strtod(mhz.c_str(), nullptr)));
  return facts;
}

bool memory_status(MemoryStatus* out) {
  *out = {};
  const long long total_k = leading(proc_field("/proc/meminfo", "MemTotal"));
  long long available_k = leading(proc_field("/proc/meminfo", "MemAvailable"));
  // When MemAvailable is missing, MemFree is used instead; both are in kilobytes and are scaled by
  // 1024 below.
  if (available_k < 0) available_k = leading(proc_field("/proc/meminfo", "MemFree"));
  // A zero total is refused here, which also keeps the percentage below from dividing by zero.
  if (total_k <= 0 || available_k < 0) return false;
  out->total = uint64_t(total_k) * 1024;
  out->available = uint64_t(available_k) * 1024;
  if (out->available > out->total) out->available = out->total;
  // Load is the used share, rounded down: 8,000,000 kB total with 2,000,000 kB available gives 75.
  out->load_percent = uint32_t((out->total - out->available) * 100 / out->total);
  return true;
}

bool disk_space(const std::string& path, DiskSpace* out, std::string* error) {
  *out = {};
  struct statvfs v{};
  // On failure the error text comes from errno, and error must not be null.
  if (statvfs(platform::fs::os_path(path).c_str(), &v) != 0) {
    *error = std::strerror(errno);
    return false;
  }
  out->total = uint64_t(v.f_blocks) * v.f_frsize;
  // f_bavail counts blocks open to unprivileged users, so it can be less than the free block
  // count. Both figures use f_frsize as the block size.
  out->free_to_caller = uint64_t(v.f_bavail) * v.f_frsize;
  return true;
}

bool list_drives(std::vector<Drive>* out, std::string* error) {
  out->clear();
  *error = "This system has no drive letters";
  return false;
}

OsDetails os_details() {
  OsDetails d;
  utsname u{};
  if (uname(&u) != 0) return d;
  d.computer_name = u.nodename;
  long long numbers[3];
  // "6.1.0-18-amd64" gives major 6, minor 1 and build 0; a missing part keeps the field's default.
  release_numbers(u.release, numbers);
  if (numbers[0] >= 0) d.major = int(numbers[0]);
  if (numbers[1] >= 0) d.minor = int(numbers[1]);
  if (numbers[2] >= 0) d.build = uint32_t(numbers[2]);
  d.release_name = os_release_name();
  // Without an os-release file, the kernel name and release are used, as in "Linux
  // 6.1.0-18-amd64".
  if (d.release_name.empty()) d.release_name = std::string(u.sysname) + " " + u.release;
  return d;
}

}  // namespace platform::sysinfo
