/*
 * Waits on a background thread for one change in a folder tree and reports it once through a
 * callback. watch_folder starts a detached thread that shares the watch record with the returned
 * handle. cancel sets the record's event and drops the handle's reference, while the thread holds
 * the other reference until it ends. A change is reported only after a further 500 ms in which
 * cancel was not called, and a failed watch reports false. Two separate helpers query the screen
 * saver and clear keyboard state.
 */
#include "platform/watch.h"

#include <windows.h>

#include <atomic>
#include <memory>
#include <thread>

namespace platform::watch {

namespace {

constexpr DWORD kSettleMs = 500;
constexpr DWORD kFilter = FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_DIR_NAME | FILE_NOTIFY_CHANGE_ATTRIBUTES |
                          FILE_NOTIFY_CHANGE_SIZE | FILE_NOTIFY_CHANGE_LAST_WRITE | FILE_NOTIFY_CHANGE_CREATION;

using ReadChanges = BOOL(WINAPI*)(HANDLE, LPVOID, DWORD, BOOL, DWORD, LPDWORD, LPOVERLAPPED,
                                  LPOVERLAPPED_COMPLETION_ROUTINE);

// Looked up at run time: systems of the Windows 9x line do not have it.
ReadChanges read_changes() {
  // Resolved once on first use; the static keeps the result for later calls.
  static const ReadChanges found = [] {
    HMODULE kernel = LoadLibraryA("KERNEL32.DLL");
    return kernel ? reinterpret_cast<ReadChanges>(reinterpret_cast<void*>(GetProcAddress(kernel, "ReadDirectoryChangesW")))
                  : nullptr;
  }();
  return found;
}

struct Watch {
  HANDLE cancelled = nullptr;  // manual-reset event set by cancel()
  std::string folder;
  std::function<void(bool)> done;
  ~Watch() {
    if (cancelled) CloseHandle(cancelled);
  }
};

// True when a change came; false when the watch failed or was cancelled (*cancelled says).
bool wait_for_change(const Watch& w, bool* cancelled) {
  *cancelled = false;
  ReadChanges read = read_changes();
  if (!read) return false;
  // Opening a folder needs backup semantics, and overlapped mode lets the wait also watch the
  // cancel event.
  HANDLE folder = CreateFileA(w.folder.c_str(), FILE_LIST_DIRECTORY, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OVERLAPPED, nullptr);
  if (folder == INVALID_HANDLE_VALUE) return false;
  OVERLAPPED io = {};
  io.hEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  // Change records are written here but not read; only the completion matters.
  DWORD buffer[1024];
  bool changed = false;
  // TRUE watches the whole subtree as well as the folder itself.
  if (io.hEvent && read(folder, buffer, sizeof buffer, TRUE, kFilter, nullptr, &io, nullptr)) {
    HANDLE events[2] = {io.hEvent, w.cancelled};
    DWORD which = WaitForMultipleObjects(2, events, FALSE, INFINITE);
    DWORD got = 0;
    if (which == WAIT_OBJECT_0) {
      changed = GetOverlappedResult(folder, &io, &got, FALSE) != 0;
    } else {
      *cancelled = true;
      // The pending read is cancelled and waited out before buffer and io leave scope, because the
      // system could otherwise still write to them.
      CancelIo(folder);
      GetOverlappedResult(folder, &io, &got, TRUE);
    }
  }
  if (io.hEvent) CloseHandle(io.hEvent);
  CloseHandle(folder);
  return changed;
}

void run(std::shared_ptr<Watch> w) {
  bool cancelled = false;
  bool changed = wait_for_change(*w, &cancelled);
  if (cancelled) return;
  // A cancel during the settle delay suppresses the report.
  if (changed && WaitForSingleObject(w->cancelled, kSettleMs) == WAIT_OBJECT_0) return;
  // done runs on the watch thread, not on the caller's thread.
  w->done(changed);
}

}  // namespace

Watcher watch_folder(const std::string& folder, std::function<void(bool changed)> done) {
  auto w = std::make_shared<Watch>();
  w->cancelled = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  // Gives 0 on failure, and no thread is started.
  if (!w->cancelled) return 0;
  w->folder = folder;
  w->done = std::move(done);
  // The handle given out is a second reference to the watch, dropped by cancel().
  auto* handle = new std::shared_ptr<Watch>(w);
  // The thread's copy keeps the record alive after cancel deletes the handle.
  std::thread(run, w).detach();
  return reinterpret_cast<Watcher>(handle);
}

void cancel(Watcher watcher) {
  if (!watcher) return;
  auto* handle = reinterpret_cast<std::shared_ptr<Watch>*>(watcher);
  SetEvent((*handle)->cancelled);
  delete handle;
}

bool screen_saver_running() {
  BOOL running = FALSE;
  // Gives true only when both the query and the flag succeed.
  return SystemParametersInfoA(SPI_GETSCREENSAVERRUNNING, 0, &running, 0) && running;
}

void clear_keyboard_state() {
  // An all-zero state marks every key as up in this thread's input state.
  BYTE keys[256] = {};
  SetKeyboardState(keys);
}

}  // namespace platform::watch
