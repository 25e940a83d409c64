/*
 * Starts, watches, ends and lists Windows processes. Programs started through create_process hand
 * back a Child holding the open process handle, which wait_until_idle, has_ended and terminate
 * read and release closes; start_program and shell_open keep no handle. Running processes are
 * listed either from a toolhelp snapshot or from the identifier list, with each process opened to
 * read its module name. A shared fault setting, set by inject_fault, can make the next start, or
 * every start, fail with an access-denied error before any process is created.
 */
#include "platform/process.h"
#include "platform/win32/system_message.h"

#include <windows.h>
#include <psapi.h>
#include <shellapi.h>
#include <tlhelp32.h>

#include <atomic>
#include <cstring>
#include <vector>

namespace platform::process {

namespace {

// The fault asked for. kStart is used up by the first start that sees it; kEveryStart stays until
// it is changed.
std::atomic<Fault> g_fault{Fault::kNone};

// True (once) when a test asked the next start to fail.
bool start_fault() {
  const Fault now = g_fault.load(std::memory_order_relaxed);
  // Any value other than kStart fails a start only when it is kEveryStart, and leaves the setting
  // as it is.
  if (now != Fault::kStart) return now == Fault::kEveryStart;
  Fault expected = Fault::kStart;
  // The compare-exchange lets only one of several racing starts consume a single kStart; the
  // others then read kNone and go ahead.
  return g_fault.compare_exchange_strong(expected, Fault::kNone);
}

std::string last_error_text() { return win32::system_message(GetLastError()); }

// Child keeps the HANDLE as an integer; this turns it back into a handle.
HANDLE handle_of(const Child& child) { return reinterpret_cast<HANDLE>(child.handle); }

std::string base_name(const char* path) {
  // Only the backslash counts as a separator, so "C:\a\b.exe" gives "b.exe" and a path without one
  // comes back whole.
  const char* slash = std::strrchr(path, '\\');
  return slash ? std::string(slash + 1) : std::string(path);
}

bool list_by_snapshot(std::vector<ProcessEntry>* out, std::string* error) {
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snapshot == INVALID_HANDLE_VALUE) {
    if (error) *error = last_error_text();
    return false;
  }
  PROCESSENTRY32 entry = {};
  // The toolhelp functions need dwSize set to the structure's size before the first call.
  entry.dwSize = sizeof entry;
  for (BOOL more = Process32First(snapshot, &entry); more; more = Process32Next(snapshot, &entry))
    out->push_back({base_name(entry.szExeFile), uint32_t(entry.th32ProcessID)});
  CloseHandle(snapshot);
  return true;
}

bool list_by_status(std::vector<ProcessEntry>* out, std::string* error) {
  // The identifier list, in a buffer that grows while it comes back full.
  std::vector<DWORD> ids(256);
  DWORD bytes = 0;
  for (;;) {
    if (!EnumProcesses(ids.data(), DWORD(ids.size() * sizeof(DWORD)), &bytes)) {
      if (error) *error = last_error_text();
      return false;
    }
    // A full buffer may mean identifiers were cut off, so only a reply shorter than the buffer is
    // known to be complete. For example, 256 slots filled exactly double to 512 and the list is
    // asked for again.
    if (bytes < ids.size() * sizeof(DWORD)) break;
    ids.resize(ids.size() * 2);
  }
  // Keeps only the identifiers that were actually written.
  ids.resize(bytes / sizeof(DWORD));
  for (DWORD id : ids) {
    ProcessEntry entry{{}, uint32_t(id)};
    // A process that cannot be opened is still listed, with an empty name.
    HANDLE process = OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, id);
    if (process) {
      HMODULE first = nullptr;
      DWORD needed = 0;
      char name[MAX_PATH] = {};
      // Only the first module is fetched; it is the executable, so its base name names the
      // process.
      if (EnumProcessModules(process, &first, sizeof first, &needed) &&
          GetModuleBaseNameA(process, first, name, sizeof name))
        entry.name = name;
      CloseHandle(process);
    }
    out->push_back(std::move(entry));
  }
  return true;
}

// Carries the wanted identifier into note_window, and carries back the first matching window and
// the first visible one.
struct WindowSearch {
  DWORD id;
  HWND first_visible = nullptr;
  HWND first_any = nullptr;
};

BOOL CALLBACK note_window(HWND window, LPARAM data) {
  auto* search = reinterpret_cast<WindowSearch*>(data);
  DWORD process = 0;
  const DWORD thread = GetWindowThreadProcessId(window, &process);
  // A window matches when either its process identifier or its thread identifier equals the
  // searched id.
  if (process != search->id && thread != search->id) return TRUE;
  if (!search->first_any) search->first_any = window;
  if (IsWindowVisible(window)) {
    search->first_visible = window;
    // Returning FALSE stops EnumWindows at the first visible match.
    return FALSE;
  }
  return TRUE;
}

}  // namespace

std::string expand_environment(std::string_view text) {
  std::string in(text);
  // A first call without a buffer reports the size needed. Zero means failure, and the text then
  // comes back unexpanded.
  DWORD need = ExpandEnvironmentStringsA(in.c_str(), nullptr, 0);
  if (need == 0) return in;
  std::vector<char> out(need + 1);
  DWORD n = ExpandEnvironmentStringsA(in.c_str(), out.data(), DWORD(out.size()));
  // If the second call fails or asks for more room than the first reported, the input is returned
  // as it was.
  if (n == 0 || n > out.size()) return in;
  return std::string(out.data());
}

bool start_program(std::string_view command_line, std::string* error) {
  if (start_fault()) {
    SetLastError(ERROR_ACCESS_DENIED);
    if (error) *error = last_error_text();
    return false;
  }
  // CreateProcessA may write into the command line, so it gets a writable copy that ends with a
  // NUL.
  std::vector<char> line(command_line.begin(), command_line.end());
  line.push_back('\0');
  STARTUPINFOA si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  if (!CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) {
    if (error) *error = last_error_text();
    return false;
  }
  CloseHandle(pi.hThread);
  // Both handles are closed at once; the started program is not followed.
  CloseHandle(pi.hProcess);
  return true;
}

// ---------------------------------------------------------------- started programs

bool commands_need_interpreter() { return false; }

bool create_process(const StartRequest& request, Child* child, std::string* error) {
  *child = {};
  if (start_fault()) {
    SetLastError(ERROR_ACCESS_DENIED);
    if (error) *error = last_error_text();
    return false;
  }
  std::vector<char> line(request.command_line.begin(), request.command_line.end());
  line.push_back('\0');
  const std::string folder(request.folder);
  STARTUPINFOA si{};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESHOWWINDOW;
  // With STARTF_USESHOWWINDOW set, this show state is passed on to the program's first window.
  si.wShowWindow = WORD(request.hidden ? SW_HIDE : SW_SHOWDEFAULT);
  DWORD flags = NORMAL_PRIORITY_CLASS;
  if (request.hidden) flags |= CREATE_NO_WINDOW;
  PROCESS_INFORMATION pi{};
  // An empty folder makes the new process start in the caller's current directory.
  if (!CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, flags, nullptr,
                      folder.empty() ? nullptr : folder.c_str(), &si, &pi)) {
    if (error) *error = last_error_text();
    return false;
  }
  CloseHandle(pi.hThread);
  // The process handle stays open in the child until release, so its state and exit code can be
  // read even after it ends.
  child->handle = reinterpret_cast<uintptr_t>(pi.hProcess);
  child->id = uint32_t(pi.dwProcessId);
  return true;
}

bool wait_until_idle(const Child& child, uint32_t timeout_ms) {
  // A child without a handle counts as idle; has_ended and terminate likewise treat it as done.
  if (!child.handle) return true;
  // Only a timeout gives false; any other result, including a failed wait, counts as idle.
  return WaitForInputIdle(handle_of(child), DWORD(timeout_ms)) != WAIT_TIMEOUT;
}

bool has_ended(const Child& child, uint32_t* exit_code) {
  if (!child.handle) return true;
  // The wait, not the exit code, says whether it ended: a program may end with the code
  // that also means "still running".
  if (WaitForSingleObject(handle_of(child), 0) != WAIT_OBJECT_0) return false;
  DWORD code = 0;
  GetExitCodeProcess(handle_of(child), &code);
  if (exit_code) *exit_code = uint32_t(code);
  return true;
}

bool terminate(const Child& child) {
  if (!child.handle) return true;
  if (TerminateProcess(handle_of(child), 0)) return true;
  // When TerminateProcess fails, the call still counts as done if the process has already ended.
  return WaitForSingleObject(handle_of(child), 0) == WAIT_OBJECT_0;
}

void release(Child* child) {
  // The child is reset afterwards, so a second release or a later has_ended sees no handle.
  if (child->handle) CloseHandle(handle_of(*child));
  *child = {};
}

bool shell_open(std::string_view file, std::string_view parameters, bool visible) {
  if (start_fault()) {
    SetLastError(ERROR_ACCESS_DENIED);
    return false;
  }
  const std::string f(file), p(parameters);
  // Without the system's own error boxes: a command that cannot be opened must not leave a box
  // waiting for a user in the middle of an unattended run.
  SHELLEXECUTEINFOA info = {};
  info.cbSize = sizeof info;
  info.fMask = SEE_MASK_FLAG_NO_UI;
  info.lpFile = f.c_str();
  info.lpParameters = p.empty() ? nullptr : p.c_str();
  info.nShow = visible ? SW_SHOWNORMAL : SW_HIDE;
  // Only success or failure is reported; no handle to the opened program is kept.
  return ShellExecuteExA(&info) != FALSE;
}

std::string find_executable(std::string_view file, std::string_view folder) {
  const std::string f(file), d(folder);
  char program[MAX_PATH + 1] = {};
  const HINSTANCE found = FindExecutableA(f.c_str(), d.empty() ? nullptr : d.c_str(), program);
  // FindExecutableA reports errors as values of 32 or less; these give an empty string.
  if (reinterpret_cast<INT_PTR>(found) <= 32) return {};
  return program;
}

// ---------------------------------------------------------------- running processes

bool list_processes(ListMethod method, std::vector<ProcessEntry>* out, std::string* error) {
  out->clear();
  // Any method other than kStatus uses the snapshot. The list is cleared first, so a failure
  // leaves it empty.
  return method == ListMethod::kStatus ? list_by_status(out, error) : list_by_snapshot(out, error);
}

bool kill_process(uint32_t id, std::string* error) {
  // The privilege is requested first, and the kill goes ahead whether or not it was granted.
  enable_debug_privilege();
  HANDLE process = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, DWORD(id));
  // Without SYNCHRONIZE the later wait cannot succeed, but the process can still be ended.
  if (!process) process = OpenProcess(PROCESS_TERMINATE, FALSE, DWORD(id));
  if (!process) {
    if (error) *error = last_error_text();
    return false;
  }
  const BOOL done = TerminateProcess(process, 0);
  if (!done && error) *error = last_error_text();
  // Ending takes a moment: a query right after the kill should no longer find the process.
  if (done) WaitForSingleObject(process, 1000);
  CloseHandle(process);
  return done != FALSE;
}

uint32_t current_process_id() { return uint32_t(GetCurrentProcessId()); }

bool is_system_process(uint32_t id) { return id == 0 || id == 4; }

uintptr_t first_window(uint32_t id) {
  WindowSearch search{DWORD(id)};
  EnumWindows(note_window, reinterpret_cast<LPARAM>(&search));
  // A visible window is preferred; any window of the process is the fallback.
  HWND window = search.first_visible ? search.first_visible : search.first_any;
  if (!window) return 0;
  HWND owner = GetWindow(window, GW_OWNER);
  // An owned window is swapped for its owner unless that owner is the desktop, so a dialog yields
  // the window it belongs to.
  if (owner && owner != GetDesktopWindow()) window = owner;
  return reinterpret_cast<uintptr_t>(window);
}

void hide_first_window(uint32_t id) {
  WindowSearch search{DWORD(id)};
  EnumWindows(note_window, reinterpret_cast<LPARAM>(&search));
  // Only a visible window is hidden. When there is none, nothing happens.
  if (search.first_visible) ShowWindow(search.first_visible, SW_HIDE);
}

bool enable_debug_privilege() {
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &token)) return false;
  TOKEN_PRIVILEGES privileges = {};
  bool done = false;
  if (LookupPrivilegeValueA(nullptr, "SeDebugPrivilege", &privileges.Privileges[0].Luid)) {
    privileges.PrivilegeCount = 1;
    privileges.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
    // AdjustTokenPrivileges can succeed while assigning nothing, and then reports it through
    // GetLastError, so both results are checked.
    done = AdjustTokenPrivileges(token, FALSE, &privileges, 0, nullptr, nullptr) && GetLastError() == ERROR_SUCCESS;
  }
  CloseHandle(token);
  return done;
}

// Takes effect at the next start; see start_fault for how each value is consumed.
void inject_fault(Fault fault) { g_fault = fault; }

}  // namespace platform::process
