/*
 * Answers questions about the machine, the user and on-screen windows by wrapping ANSI Win32
 * calls. Most of them return an empty string, zero or false on failure rather than an error. Text
 * of unknown length goes through sized_text, which retries once with the size the system reports.
 * Window queries carry handles as plain integers and turn them back with hwnd. The second part
 * gathers hardware details from CPUID, the time-stamp counter, environment variables and the
 * registry's processor keys, and falls back to older calls where a newer one is missing.
 */
#include "platform/sysinfo.h"

#include <cstdio>
#include <vector>

#include <cpuid.h>
#include <windows.h>
#include <shlobj.h>
#include <x86intrin.h>

#include "platform/win32/system_message.h"

namespace platform::sysinfo {

namespace {

// Calls fill(buffer, capacity) that returns the length written (or the size needed when the
// buffer is too small, as the system's folder functions do).
template <typename Fill>
std::string sized_text(Fill fill) {
  // Starts with room for a path. For example, GetCurrentDirectoryA returning 300 for this 261-byte
  // buffer makes the second call use 301 bytes.
  std::vector<char> buf(MAX_PATH + 1);
  DWORD n = fill(buf.data(), DWORD(buf.size()));
  if (n >= buf.size()) {
    buf.resize(n + 1);
    n = fill(buf.data(), DWORD(buf.size()));
    // A second shortfall means the text grew between the two calls, so an empty string is returned
    // rather than looping.
    if (n >= buf.size()) return {};
  }
  // On success n excludes the terminator, so the string holds exactly the characters written.
  return std::string(buf.data(), n);
}

// Copies the local time field by field into the system's record, narrowing each to WORD, so
// formatting can use a chosen time.
SYSTEMTIME system_time(const clock::LocalTime& t) {
  SYSTEMTIME st{};
  st.wYear = WORD(t.year);
  st.wMonth = WORD(t.month);
  st.wDay = WORD(t.day);
  st.wDayOfWeek = WORD(t.weekday);
  st.wHour = WORD(t.hour);
  st.wMinute = WORD(t.minute);
  st.wSecond = WORD(t.second);
  st.wMilliseconds = WORD(t.millisecond);
  return st;
}

// Formats st in the user's locale, or the current local date when st is null. A failure, or text
// over 255 characters, gives an empty string.
std::string date_text(const SYSTEMTIME* st, DWORD flags, const char* picture) {
  char buf[256];
  const int n = GetDateFormatA(LOCALE_USER_DEFAULT, flags, st, picture, buf, sizeof buf);
  return n > 0 ? std::string(buf) : std::string();
}

// Enumeration callback that appends each monitor's rectangle to the vector passed through data;
// returning TRUE keeps the enumeration going.
BOOL CALLBACK collect_monitor(HMONITOR, HDC, LPRECT rect, LPARAM data) {
  reinterpret_cast<std::vector<RECT>*>(data)->push_back(*rect);
  return TRUE;
}

HWND hwnd(uintptr_t window) { return reinterpret_cast<HWND>(window); }

}  // namespace

std::string current_directory() {
  return sized_text([](char* b, DWORD n) { return GetCurrentDirectoryA(n, b); });
}

std::string command_line() {
  // This is the whole process command line, program path included, unlike the text WinMain
  // receives.
  const char* line = GetCommandLineA();
  return line ? line : "";
}

std::string user_name() {
  char buf[256];
  // n is both in and out: it gives the buffer size going in and receives the length written on
  // success. A name that does not fit makes the call fail and gives an empty string.
  DWORD n = sizeof buf;
  if (!GetUserNameA(buf, &n)) return {};
  return buf;
}

std::string windows_folder() {
  return sized_text([](char* b, DWORD n) { return GetWindowsDirectoryA(b, n); });
}

std::string system_folder() {
  return sized_text([](char* b, DWORD n) { return GetSystemDirectoryA(b, n); });
}

std::string create_temp_file(const std::string& folder) {
  char buf[MAX_PATH + 1];
  // The zero unique value makes the system pick a unique number and create the empty file in
  // folder; the returned path names that file.
  if (GetTempFileNameA(folder.c_str(), "", 0, buf) == 0) return {};
  return buf;
}

std::string special_folder(Folder folder) {
  // Starts as the start menu, so a value outside the four cases still maps to a folder.
  int id = CSIDL_STARTMENU;
  switch (folder) {
    case Folder::kStartMenu: id = CSIDL_STARTMENU; break;
    case Folder::kDesktop: id = CSIDL_DESKTOPDIRECTORY; break;
    case Folder::kDocuments: id = CSIDL_PERSONAL; break;
    case Folder::kAppData: id = CSIDL_APPDATA; break;
  }
  LPITEMIDLIST list = nullptr;
  if (FAILED(SHGetSpecialFolderLocation(nullptr, id, &list)) || !list) return {};
  // SHGetPathFromIDListA needs a buffer of at least MAX_PATH characters.
  char buf[MAX_PATH + 1] = {};
  const BOOL ok = SHGetPathFromIDListA(list, buf);
  // The shell allocated the item list, so it is freed here whether or not the path was found.
  CoTaskMemFree(list);
  return ok ? std::string(buf) : std::string();
}

OsVersion os_version() {
  OSVERSIONINFOEXA info{};
  info.dwOSVersionInfoSize = sizeof info;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
  // The extended record is passed through the short record's pointer type; its size field tells
  // the system which layout it was given.
  if (!GetVersionExA(reinterpret_cast<OSVERSIONINFOA*>(&info))) return {};
#pragma GCC diagnostic pop
  // The third field is true only for workstation products and false for servers and domain
  // controllers.
  return {int(info.dwMajorVersion), int(info.dwMinorVersion), info.wProductType == VER_NT_WORKSTATION};
}

// The low 10 bits of the locale id hold the primary language, so the sublanguage bits are dropped;
// for example, 0x0409 & 0x3FF gives 9.
int user_language() { return int(GetUserDefaultLCID() & 0x3FF); }

int timezone_bias_minutes() {
  TIME_ZONE_INFORMATION tz{};
  // Bias is the minutes added to local time to reach UTC, so zones east of UTC give negative
  // values. It leaves out any daylight adjustment, and a failed query reports 0.
  if (GetTimeZoneInformation(&tz) == TIME_ZONE_ID_INVALID) return 0;
  return int(tz.Bias);
}

// Uses the older status call; memory_status below prefers the extended one when kernel32 exports
// it.
uint64_t memory_total() {
  MEMORYSTATUS m{};
  m.dwLength = sizeof m;
  GlobalMemoryStatus(&m);
  return m.dwTotalPhys;
}

uint64_t memory_available() {
  MEMORYSTATUS m{};
  m.dwLength = sizeof m;
  GlobalMemoryStatus(&m);
  return m.dwAvailPhys;
}

// Flags of 0 with a picture make the picture string alone decide the layout of the chosen date.
std::string date_picture(const clock::LocalTime& t, const char* picture) {
  const SYSTEMTIME st = system_time(t);
  return date_text(&st, 0, picture);
}

// A null time and a null picture give the current local date in the user's short date style.
std::string short_date_now() { return date_text(nullptr, DATE_SHORTDATE, nullptr); }

std::string time_now() {
  char buf[256];
  // Follows the same rules as date_text, for the current local time in the user's time format.
  const int n = GetTimeFormatA(LOCALE_USER_DEFAULT, 0, nullptr, nullptr, buf, sizeof buf);
  return n > 0 ? std::string(buf) : std::string();
}

int color_depth() {
  // The device context for the whole screen, released again once its bits per pixel have been
  // read.
  HDC dc = GetDC(nullptr);
  if (!dc) return 0;
  const int bits = GetDeviceCaps(dc, BITSPIXEL);
  ReleaseDC(nullptr, dc);
  return bits;
}

int monitor_count() { return GetSystemMetrics(SM_CMONITORS); }

// Sizes of the primary display in pixels.
void screen_size(int* width, int* height) {
  *width = GetSystemMetrics(SM_CXSCREEN);
  *height = GetSystemMetrics(SM_CYSCREEN);
}

// Both outputs are zeroed first, so a false result leaves them at 0. Index 1 is the second
// rectangle in the system's enumeration order.
bool second_monitor_size(int* width, int* height) {
  std::vector<RECT> monitors;
  EnumDisplayMonitors(nullptr, nullptr, collect_monitor, reinterpret_cast<LPARAM>(&monitors));
  *width = *height = 0;
  if (monitors.size() < 2) return false;
  *width = monitors[1].right - monitors[1].left;
  *height = monitors[1].bottom - monitors[1].top;
  return true;
}

bool cursor_position(int* x, int* y) {
  POINT p{};
  // x and y are written even on failure; they then hold 0 from the zeroed point.
  const bool ok = GetCursorPos(&p) != 0;
  *x = p.x;
  *y = p.y;
  return ok;
}

uintptr_t foreground_window() { return reinterpret_cast<uintptr_t>(GetForegroundWindow()); }

// A zero handle is rejected before asking the system.
bool is_window(uintptr_t window) { return window != 0 && IsWindow(hwnd(window)); }

bool window_rect(uintptr_t window, WindowRect* rect) {
  RECT r{};
  // On failure the output is cleared, so callers never read stale coordinates.
  if (!GetWindowRect(hwnd(window), &r)) {
    *rect = {};
    return false;
  }
  *rect = {r.left, r.top, r.right, r.bottom};
  return true;
}

std::string window_text(uintptr_t window, size_t max_length) {
  // One extra byte lets max_length characters plus the terminator fit; WM_GETTEXT's size includes
  // that byte.
  std::vector<char> buf(max_length + 1, '\0');
  DWORD_PTR copied = 0;
  // A window that does not answer must not hold the run up.
  if (!SendMessageTimeoutA(hwnd(window), WM_GETTEXT, WPARAM(buf.size()), reinterpret_cast<LPARAM>(buf.data()),
                           SMTO_ABORTIFHUNG, 2000, &copied)) {
    // A hung window, a 2-second time-out or an invalid handle gives an empty string.
    return {};
  }
  // Forces termination in case the target window ignored the size limit.
  buf.back() = '\0';
  return std::string(buf.data());
}

std::string window_class(uintptr_t window) {
  char buf[256];
  const int n = GetClassNameA(hwnd(window), buf, sizeof buf);
  // n excludes the terminator; longer class names are cut to 255 characters.
  return n > 0 ? std::string(buf, size_t(n)) : std::string();
}

uint32_t window_id(uintptr_t window) { return uint32_t(GetWindowLongA(hwnd(window), GWL_ID)); }

// The pointer-sized user data is cut to its low 32 bits.
uint32_t window_user_data(uintptr_t window) {
  return uint32_t(GetWindowLongPtrA(hwnd(window), GWLP_USERDATA));
}

std::string file_version(const std::string& path) {
  DWORD handle = 0;
  const DWORD size = GetFileVersionInfoSizeA(path.c_str(), &handle);
  // Size 0 means the file has no version resource or could not be read.
  if (size == 0) return {};
  std::vector<char> data(size);
  if (!GetFileVersionInfoA(path.c_str(), 0, size, data.data())) return {};
  VS_FIXEDFILEINFO* info = nullptr;
  UINT length = 0;
  // The root path asks for the fixed-size record that holds the numeric version.
  if (!VerQueryValueA(data.data(), "\\", reinterpret_cast<void**>(&info), &length) || !info) return {};
  // Each 32-bit half holds two 16-bit parts; for example, MS 0x00050001 and LS 0x00020003 give
  // 5.1.2.3.
  return std::to_string(HIWORD(info->dwFileVersionMS)) + "." + std::to_string(LOWORD(info->dwFileVersionMS)) +
         "." + std::to_string(HIWORD(info->dwFileVersionLS)) + "." + std::to_string(LOWORD(info->dwFileVersionLS));
}

}  // namespace platform::sysinfo

// ---------------------------------------------------------------- hardware details

namespace platform::sysinfo {

namespace {

// Each processor has a numbered subkey under this prefix, so appending 0 gives the first one.
constexpr char kProcessorKey[] = "HARDWARE\\DESCRIPTION\\System\\CentralProcessor\\";
constexpr int kMaxProcessors = 256;

// A missing variable makes the call return 0, which sized_text turns into an empty string.
std::string environment_text(const char* name) {
  return sized_text([name](char* b, DWORD n) {
    DWORD got = GetEnvironmentVariableA(name, b, n);
    return got;
  });
}

// A value of a key under HKEY_LOCAL_MACHINE; false when the key or value is missing.
bool machine_value(const std::string& key, const char* name, DWORD* type, std::vector<BYTE>* data) {
  HKEY k = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_QUERY_VALUE, &k) != ERROR_SUCCESS) return false;
  DWORD size = 0;
  // This first query only learns the size.
  LONG rc = RegQueryValueExA(k, name, nullptr, type, nullptr, &size);
  if (rc == ERROR_SUCCESS) {
    // One extra zero byte makes a string value stored without its terminator still read as a C
    // string.
    data->assign(size + 1, 0);
    rc = RegQueryValueExA(k, name, nullptr, type, data->data(), &size);
  }
  RegCloseKey(k);
  // A failed size query skips the read but still closes the key.
  return rc == ERROR_SUCCESS;
}

}  // namespace

// Outputs are zeroed first; false means the leaf is above the highest one the processor supports.
bool cpuid(uint32_t leaf, CpuidRegisters* out) {
  *out = {};
  unsigned a = 0, b = 0, c = 0, d = 0;
  if (!__get_cpuid(leaf, &a, &b, &c, &d)) return false;
  *out = {a, b, c, d};
  return true;
}

// Counts time-stamp ticks across a sleep and divides them by the elapsed microseconds from the
// performance counter, which gives MHz. For example, 1.5e9 ticks over 500000 us gives 3000. The
// measured time, not span_ms, is the divisor, so oversleeping does not skew the result.
double measure_processor_mhz(uint32_t span_ms) {
  LARGE_INTEGER frequency, p0, p1;
  // Gives 0 when no high-resolution counter exists.
  if (!QueryPerformanceFrequency(&frequency) || frequency.QuadPart <= 0) return 0;
  QueryPerformanceCounter(&p0);
  const uint64_t c0 = __rdtsc();
  Sleep(span_ms);
  const uint64_t c1 = __rdtsc();
  QueryPerformanceCounter(&p1);
  const double us = double(p1.QuadPart - p0.QuadPart) * 1e6 / double(frequency.QuadPart);
  // Gives 0 rather than dividing when no time passed.
  return us > 0 ? double(c1 - c0) / us : 0;
}

ProcessorFacts processor_facts() {
  ProcessorFacts facts;
  // Read from the process environment; a missing variable leaves its field empty.
  facts.architecture = environment_text("PROCESSOR_ARCHITECTURE");
  facts.identifier = environment_text("PROCESSOR_IDENTIFIER");
  facts.revision = environment_text("PROCESSOR_REVISION");
  const std::string first = std::string(kProcessorKey) + "0";
  DWORD type = 0;
  std::vector<BYTE> data;
  // The name is taken only when it is stored as a string type; machine_value's extra zero byte
  // keeps it terminated.
  if (machine_value(first, "ProcessorNameString", &type, &data) && (type == REG_SZ || type == REG_EXPAND_SZ))
    facts.name = reinterpret_cast<const char*>(data.data());
  if (machine_value(first, "~MHz", &type, &data) && type == REG_DWORD && data.size() >= 4)
    facts.mhz = int32_t(*reinterpret_cast<const DWORD*>(data.data()));
  // Probes numbered subkeys 0, 1, 2 and so on until one has no VendorIdentifier value, capped at
  // kMaxProcessors; a gap in the numbering ends the count early.
  while (facts.count < kMaxProcessors &&
         machine_value(kProcessorKey + std::to_string(facts.count), "VendorIdentifier", &type, &data))
    ++facts.count;
  return facts;
}

bool memory_status(MemoryStatus* out) {
  *out = {};
  using StatusEx = BOOL(WINAPI*)(MEMORYSTATUSEX*);
  // GlobalMemoryStatusEx is looked up at run time; where kernel32 does not export it, the older
  // call fills the same fields.
  HMODULE kernel = GetModuleHandleA("KERNEL32.DLL");
  auto status_ex = reinterpret_cast<StatusEx>(
      reinterpret_cast<void*>(kernel ? GetProcAddress(kernel, "GlobalMemoryStatusEx") : nullptr));
  if (status_ex) {
    MEMORYSTATUSEX m{};
    m.dwLength = sizeof m;
    if (!status_ex(&m)) return false;
    *out = {uint32_t(m.dwMemoryLoad), m.ullTotalPhys, m.ullAvailPhys};
    return true;
  }
  MEMORYSTATUS m{};
  m.dwLength = sizeof m;
  GlobalMemoryStatus(&m);
  *out = {uint32_t(m.dwMemoryLoad), m.dwTotalPhys, m.dwAvailPhys};
  return true;
}

bool disk_space(const std::string& path, DiskSpace* out, std::string* error) {
  *out = {};
  ULARGE_INTEGER free_to_caller{}, total{}, total_free{};
  // Critical-error mode stops the system from showing a dialog for a drive with no media; the
  // earlier mode is restored right after.
  const UINT old_mode = SetErrorMode(SEM_FAILCRITICALERRORS);
  const BOOL ok = GetDiskFreeSpaceExA(path.c_str(), &free_to_caller, &total, &total_free);
  // The error code is captured before SetErrorMode runs, so the restore cannot overwrite it.
  const DWORD code = GetLastError();
  SetErrorMode(old_mode);
  if (!ok) {
    *error = win32::system_message(code);
    return false;
  }
  *out = {total.QuadPart, free_to_caller.QuadPart};
  return true;
}

bool list_drives(std::vector<Drive>* out, std::string*) {
  out->clear();
  const UINT old_mode = SetErrorMode(SEM_FAILCRITICALERRORS);
  const DWORD drives = GetLogicalDrives();
  // Bit n of the mask stands for letter A plus n, so bit 2 set means drive C exists.
  for (int n = 0; n < 26; ++n) {
    if (!(drives & (1u << n))) continue;
    Drive drive;
    drive.letter = char('A' + n);
    const char root[4] = {drive.letter, ':', '\\', '\0'};
    char label[MAX_PATH + 1] = {};
    if (GetVolumeInformationA(root, label, sizeof label, nullptr, nullptr, nullptr, nullptr, 0))
      drive.label = label;
    // An optical drive with no label, or with no disc, is shown as CD-ROM; other unlabelled drives
    // keep an empty label.
    if (drive.label.empty() && GetDriveTypeA(root) == DRIVE_CDROM) drive.label = "CD-ROM";
    out->push_back(drive);
  }
  SetErrorMode(old_mode);
  return true;
}

OsDetails os_details() {
  OsDetails d;
  char name[MAX_COMPUTERNAME_LENGTH + 1] = {};
  DWORD size = sizeof name;
  if (GetComputerNameA(name, &size)) d.computer_name = name;
  OSVERSIONINFOEXA info{};
  info.dwOSVersionInfoSize = sizeof info;
  bool extended = true;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
  if (!GetVersionExA(reinterpret_cast<OSVERSIONINFOA*>(&info))) {
    // Systems before the extended record know only the short one.
    extended = false;
    // The size field is reduced so the same record is filled in the short layout, leaving the
    // extended-only fields at zero.
    info.dwOSVersionInfoSize = sizeof(OSVERSIONINFOA);
    if (!GetVersionExA(reinterpret_cast<OSVERSIONINFOA*>(&info))) return d;
  }
#pragma GCC diagnostic pop
  d.major = int(info.dwMajorVersion);
  d.minor = int(info.dwMinorVersion);
  d.build = uint32_t(info.dwBuildNumber);
  d.platform_id = uint32_t(info.dwPlatformId);
  d.service_pack = std::string(info.szCSDVersion);
  // Product type and suite mask exist only in the extended record, so 0 marks them as unknown.
  d.product_type = extended ? uint32_t(info.wProductType) : 0u;
  d.suite_mask = extended ? uint32_t(info.wSuiteMask) : 0u;
  d.install_folder = windows_folder();
  return d;
}

}  // namespace platform::sysinfo
