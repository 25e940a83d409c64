// Facts about the machine, the user, the screen and single windows that the built-in tokens of
// expanded texts report. Where a fact has no source on the system (no desktop, no shell), the
// answer is empty or 0, as stated per function.
#pragma once

#include <cstdint>
#include <string>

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

}  // namespace platform::sysinfo
