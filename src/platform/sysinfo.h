// Facts about the machine, the user, the screen and single windows that the built-in tokens of
// expanded texts report. Where a fact has no source on the system (no desktop, no shell), the
// answer is empty or 0, as stated per function.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/clock.h"

namespace platform::sysinfo {

// The process's working folder, without a trailing separator.
std::string current_directory();
// The process's command line as the system holds it.
std::string command_line();
// The logged-on user's name.
std::string user_name();

// The Windows folder and the system folder; the system's nearest folders elsewhere.
std::string windows_folder();
std::string system_folder();
// A new, empty file in the temporary folder with a name of the system's choice; empty when
// none can be created.
std::string create_temp_file(const std::string& folder);

enum class Folder { kStartMenu, kDesktop, kDocuments, kAppData };
// The shell's location of the folder; empty when the shell has none.
std::string special_folder(Folder folder);

// Version of the operating system; workstation is false for server products.
struct OsVersion {
  int major = 0, minor = 0;
  bool workstation = true;
};
OsVersion os_version();
// The primary language of the user's default locale (the low 10 bits of its identifier;
// 0x09 is English).
int user_language();
// Minutes to add to local time to get universal time (positive west of Greenwich).
int timezone_bias_minutes();

// Physical memory in bytes.
uint64_t memory_total();
uint64_t memory_available();

// The date or time in the user's locale: a date picture ("MMMM", "ddd" ...) applied to t, the
// short date of the current moment, and the current time of day.
std::string date_picture(const clock::LocalTime& t, const char* picture);
std::string short_date_now();
std::string time_now();

// The screen: bits per pixel, the number of monitors, the primary screen's size and the size
// of the second monitor (false when there is none). All 0 without a desktop.
int color_depth();
int monitor_count();
void screen_size(int* width, int* height);
bool second_monitor_size(int* width, int* height);
// The mouse pointer's screen position; false (0, 0) without a desktop.
bool cursor_position(int* x, int* y);

// Windows, by handle. Without a desktop no handle names a window.
uintptr_t foreground_window();
bool is_window(uintptr_t window);
struct WindowRect {
  int left = 0, top = 0, right = 0, bottom = 0;
};
bool window_rect(uintptr_t window, WindowRect* rect);
// The window's text (asked from the window itself), at most max_length characters.
std::string window_text(uintptr_t window, size_t max_length);
std::string window_class(uintptr_t window);
uint32_t window_id(uintptr_t window);
uint32_t window_user_data(uintptr_t window);

// The file version ("a.b.c.d") of an executable; empty when the file carries none.
std::string file_version(const std::string& path);

// ---------------------------------------------------------------- hardware details

// The processor identification instruction's registers for a leaf; false where the
// processor has no such instruction.
struct CpuidRegisters {
  uint32_t eax = 0, ebx = 0, ecx = 0, edx = 0;
};
bool cpuid(uint32_t leaf, CpuidRegisters* out);
// The processor clock measured as the time-stamp counter's advance over the given span of the
// high-resolution counter, in MHz; 0 where either counter is missing.
double measure_processor_mhz(uint32_t span_ms);

// What the system itself says about its processors (Windows: the processor environment
// variables and the processor keys of the hardware registry; elsewhere the same texts made
// from the kernel's processor list).
struct ProcessorFacts {
  std::string architecture;  // "x86", "AMD64", "ARM64" ...; empty when unknown
  std::string name;          // the brand name ("Intel(R) Xeon(R) ..."); empty when unknown
  std::string identifier;    // "Intel64 Family 6 Model 207 Stepping 2, GenuineIntel"
  std::string revision;      // model and stepping as four hexadecimal digits ("cf02")
  int count = 0;             // processors listed (at most 256)
  int32_t mhz = 0;           // the rated clock in MHz; 0 when unknown
};
ProcessorFacts processor_facts();

// Physical memory: the share in use (0-100), total and available bytes. False when the
// system does not say.
struct MemoryStatus {
  uint32_t load_percent = 0;
  uint64_t total = 0, available = 0;
};
bool memory_status(MemoryStatus* out);

// Space on the volume that holds path: total bytes and the bytes free to this user. False
// with the system's reason.
struct DiskSpace {
  uint64_t total = 0, free_to_caller = 0;
};
bool disk_space(const std::string& path, DiskSpace* out, std::string* error);
// The drive letters in use, each with its volume label ("CD-ROM" stands for an unlabelled CD
// drive). False with a reason where the system has no drive letters.
struct Drive {
  char letter = 'C';
  std::string label;
};
bool list_drives(std::vector<Drive>* out, std::string* error);

// The operating system. Facts the system has no equivalent for are empty.
struct OsDetails {
  std::string computer_name;
  std::optional<int> major, minor;          // Windows version; elsewhere the kernel release's
  std::optional<uint32_t> build;            // Windows build; elsewhere the kernel's patch level
  std::optional<uint32_t> product_type;     // 1 workstation, 2 domain controller, 3 server
  std::optional<uint32_t> platform_id;      // 2 for the NT family
  std::optional<uint32_t> suite_mask;
  std::optional<std::string> service_pack;  // "" without one
  std::optional<std::string> install_folder;
  std::string release_name;  // where the version names no Windows: the system's own name
};
OsDetails os_details();

}  // namespace platform::sysinfo
