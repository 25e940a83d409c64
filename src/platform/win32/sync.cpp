/*
 * A single-instance guard built on one named mutex per process. claim_instance fails when the name
 * already exists; otherwise it keeps the mutex until release_instance closes it.
 */
#include "platform/sync.h"

#include <string>

#include <windows.h>

namespace platform::sync {

namespace {
HANDLE g_instance = nullptr;
}  // namespace

bool claim_instance(std::string_view name) {
  std::string n(name);
  HANDLE open = OpenMutexA(MUTEX_ALL_ACCESS, FALSE, n.c_str());
  if (open) {
    CloseHandle(open);
    return false;
  }
  HANDLE created = CreateMutexA(nullptr, FALSE, n.c_str());
  // Covers the race where another process creates the same name between the open and the create.
  if (created && GetLastError() == ERROR_ALREADY_EXISTS) {
    CloseHandle(created);
    return false;
  }
  g_instance = created;
  return true;
}

void release_instance() {
  if (!g_instance) return;
  ReleaseMutex(g_instance);
  CloseHandle(g_instance);
  g_instance = nullptr;
}

}  // namespace platform::sync
