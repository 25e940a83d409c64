/*
 * Wraps Win32 threads and auto-reset events behind integer handles, along with the process
 * priority class. create_suspended hands the entry and argument to the new thread in a heap record
 * that the thread frees when it starts. The caller then starts the thread with resume, can wait on
 * it and read its exit code, and must close the handle. A zero handle makes each call do nothing:
 * wait returns true and the others return false or 0.
 */
#include "platform/thread.h"

#include <windows.h>

namespace platform::thread {

namespace {

struct Start {
  Entry entry;
  uint32_t argument;
};

DWORD WINAPI trampoline(LPVOID p) {
  // The record is copied before the delete, so it is freed even before the entry runs.
  Start start = *static_cast<Start*>(p);
  delete static_cast<Start*>(p);
  return start.entry(start.argument);
}

HANDLE handle(Handle h) { return reinterpret_cast<HANDLE>(h); }

}  // namespace

Handle create_suspended(Entry entry, uint32_t argument) {
  auto* start = new Start{entry, argument};
  DWORD id = 0;
  HANDLE h = CreateThread(nullptr, 0, trampoline, start, CREATE_SUSPENDED, &id);
  // The trampoline never runs for a thread that was not created, so the record is freed here.
  if (!h) {
    delete start;
    return 0;
  }
  return reinterpret_cast<Handle>(h);
}

bool wait(Handle h, uint32_t ms) {
  if (!h) return true;
  return WaitForSingleObject(handle(h), ms) == WAIT_OBJECT_0;
}

uint32_t result(Handle h) {
  DWORD code = 0;
  if (!h || !GetExitCodeThread(handle(h), &code)) return 0;
  return code;
}

bool suspend(Handle h) { return h && SuspendThread(handle(h)) != DWORD(-1); }
bool resume(Handle h) { return h && ResumeThread(handle(h)) != DWORD(-1); }
bool terminate(Handle h) { return h && TerminateThread(handle(h), 0); }

void close(Handle h) {
  if (h) CloseHandle(handle(h));
}

bool is_current(Handle h) { return h && GetThreadId(handle(h)) == GetCurrentThreadId(); }

// Auto-reset: each give releases one take, and then the event clears itself.
Signal create_signal() { return reinterpret_cast<Signal>(CreateEventA(nullptr, FALSE, FALSE, nullptr)); }
void give(Signal s) {
  if (s) SetEvent(handle(s));
}
bool take(Signal s, uint32_t ms) { return s && WaitForSingleObject(handle(s), ms) == WAIT_OBJECT_0; }

uint32_t process_priority() { return GetPriorityClass(GetCurrentProcess()); }

void set_process_priority(uint32_t priority) {
  // A priority of 0 leaves the class unchanged.
  if (priority) SetPriorityClass(GetCurrentProcess(), priority);
}

}  // namespace platform::thread
