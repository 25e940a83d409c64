/* Test helper for the Windows build: what running processes of one executable use.
 *
 *   procstat NAME
 *       One line per running process whose executable is NAME (any case, e.g. zelko.exe):
 *       process id, working set KiB, peak working set KiB, private bytes KiB, handles,
 *       GDI objects, USER objects, windows (top-level and child windows it owns), threads.
 *       A number the system does not give is -1. Exit 1 when no such process runs.
 *
 * The counts come from GetProcessMemoryInfo, GetProcessHandleCount and GetGuiResources,
 * looked up at run time as older systems lack some of them. Where the system counts no
 * handles (Wine gives 0), they are counted by duplicating each possible handle value.
 */
#include <windows.h>
#include <tlhelp32.h>
#include <stdio.h>
#include <string.h>

/* The process-status library's memory counters, as far as this helper reads them. */
typedef struct {
  DWORD cb;
  DWORD page_faults;
  SIZE_T peak_working_set;
  SIZE_T working_set;
  SIZE_T quota_peak_paged_pool;
  SIZE_T quota_paged_pool;
  SIZE_T quota_peak_nonpaged_pool;
  SIZE_T quota_nonpaged_pool;
  SIZE_T pagefile_usage;
  SIZE_T peak_pagefile_usage;
} MemoryCounters;

typedef BOOL(WINAPI* MemoryInfoFn)(HANDLE, MemoryCounters*, DWORD);
typedef BOOL(WINAPI* HandleCountFn)(HANDLE, DWORD*);
typedef DWORD(WINAPI* GuiResourcesFn)(HANDLE, DWORD);

static DWORD g_pid;
static long g_windows;

/* The handles of a process, counted one by one: every value that can be duplicated. */
static long count_handles(HANDLE process) {
  long count = 0;
  ULONG_PTR value;
  for (value = 4; value < 0x20000; value += 4) {
    HANDLE copy = NULL;
    if (DuplicateHandle(process, (HANDLE)value, GetCurrentProcess(), &copy, 0, FALSE, DUPLICATE_SAME_ACCESS)) {
      ++count;
      CloseHandle(copy);
    }
  }
  return count;
}

static BOOL CALLBACK count_child(HWND hwnd, LPARAM unused) {
  (void)hwnd;
  (void)unused;
  ++g_windows;
  return TRUE;
}

static BOOL CALLBACK count_top(HWND hwnd, LPARAM unused) {
  DWORD pid = 0;
  (void)unused;
  GetWindowThreadProcessId(hwnd, &pid);
  if (pid == g_pid) {
    ++g_windows;
    EnumChildWindows(hwnd, count_child, 0);
  }
  return TRUE;
}

int main(int argc, char** argv) {
  HANDLE snapshot;
  PROCESSENTRY32 entry;
  MemoryInfoFn memory_info;
  HandleCountFn handle_count;
  GuiResourcesFn gui_resources;
  int found = 0;
  if (argc != 2) {
    fprintf(stderr, "usage: procstat NAME\n");
    return 2;
  }
  memory_info = (MemoryInfoFn)(void*)GetProcAddress(LoadLibraryA("psapi.dll"), "GetProcessMemoryInfo");
  handle_count = (HandleCountFn)(void*)GetProcAddress(GetModuleHandleA("kernel32.dll"), "GetProcessHandleCount");
  gui_resources = (GuiResourcesFn)(void*)GetProcAddress(GetModuleHandleA("user32.dll"), "GetGuiResources");
  snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return 1;
  entry.dwSize = sizeof entry;
  if (Process32First(snapshot, &entry)) {
    do {
      HANDLE process;
      MemoryCounters counters;
      DWORD handles = 0;
      long ws = -1, peak = -1, priv = -1, nhandles = -1, gdi = -1, user = -1;
      if (lstrcmpiA(entry.szExeFile, argv[1]) != 0) continue;
      ++found;
      process = OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ | PROCESS_DUP_HANDLE, FALSE,
                            entry.th32ProcessID);
      if (process) {
        memset(&counters, 0, sizeof counters);
        counters.cb = sizeof counters;
        if (memory_info && memory_info(process, &counters, sizeof counters)) {
          ws = (long)(counters.working_set / 1024);
          peak = (long)(counters.peak_working_set / 1024);
          priv = (long)(counters.pagefile_usage / 1024);
        }
        if (handle_count && handle_count(process, &handles)) nhandles = (long)handles;
        if (nhandles <= 0) nhandles = count_handles(process);
        if (gui_resources) {
          gdi = (long)gui_resources(process, 0);  /* GR_GDIOBJECTS */
          user = (long)gui_resources(process, 1); /* GR_USEROBJECTS */
        }
        CloseHandle(process);
      }
      g_pid = entry.th32ProcessID;
      g_windows = 0;
      EnumWindows(count_top, 0);
      printf("%lu %ld %ld %ld %ld %ld %ld %ld %lu\n", (unsigned long)entry.th32ProcessID, ws, peak, priv, nhandles,
             gdi, user, g_windows, (unsigned long)entry.cntThreads);
    } while (Process32Next(snapshot, &entry));
  }
  CloseHandle(snapshot);
  fflush(stdout);
  return found ? 0 : 1;
}
