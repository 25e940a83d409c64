// Folder changes through inotify: a watch on the folder and on every folder below it, and a
// pipe that cancel() writes to, so that the watcher never waits for anything else.
#include "platform/watch.h"
#include "platform/posix/os_path.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <thread>

namespace platform::watch {

namespace {

constexpr int kSettleMs = 500;
constexpr uint32_t kEvents = IN_CREATE | IN_DELETE | IN_MODIFY | IN_ATTRIB | IN_MOVED_FROM | IN_MOVED_TO |
                             IN_DELETE_SELF | IN_MOVE_SELF;
constexpr int kMaxDepth = 32;

struct Watch {
  int cancel_pipe[2] = {-1, -1};
  std::string folder;
  std::function<void(bool)> done;
  ~Watch() {
    for (int fd : cancel_pipe)
      if (fd >= 0) ::close(fd);
  }
};

bool is_folder(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Watches the folder and the folders below it; false when the folder itself cannot be watched.
bool add_tree(int fd, const std::string& folder, int depth) {
  if (::inotify_add_watch(fd, folder.c_str(), kEvents) < 0) return false;
  if (depth >= kMaxDepth) return true;
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return true;
  while (dirent* e = ::readdir(dir)) {
    std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    std::string path = folder + "/" + name;
    if (is_folder(path)) add_tree(fd, path, depth + 1);
  }
  ::closedir(dir);
  return true;
}

// 1 a change came, 0 the watch failed, -1 cancelled.
int wait_for_change(const Watch& w) {
  int fd = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
  if (fd < 0) return 0;
  int outcome = 0;
  const std::string folder = platform::fs::os_path(w.folder);
  if (is_folder(folder) && add_tree(fd, folder, 0)) {
    pollfd fds[2] = {{fd, POLLIN, 0}, {w.cancel_pipe[0], POLLIN, 0}};
    while (::poll(fds, 2, -1) < 0) {
    }
    outcome = (fds[1].revents & (POLLIN | POLLHUP)) ? -1 : 1;
  }
  ::close(fd);
  return outcome;
}

bool cancelled_within(const Watch& w, int ms) {
  pollfd fds[1] = {{w.cancel_pipe[0], POLLIN, 0}};
  return ::poll(fds, 1, ms) > 0;
}

void run(std::shared_ptr<Watch> w) {
  int outcome = wait_for_change(*w);
  if (outcome < 0) return;
  if (outcome > 0 && cancelled_within(*w, kSettleMs)) return;
  w->done(outcome > 0);
}

}  // namespace

Watcher watch_folder(const std::string& folder, std::function<void(bool changed)> done) {
  auto w = std::make_shared<Watch>();
  if (::pipe2(w->cancel_pipe, O_CLOEXEC) != 0) return 0;
  w->folder = folder;
  w->done = std::move(done);
  // The handle given out is a second reference to the watch, dropped by cancel().
  auto* handle = new std::shared_ptr<Watch>(w);
  std::thread(run, w).detach();
  return reinterpret_cast<Watcher>(handle);
}

void cancel(Watcher watcher) {
  if (!watcher) return;
  auto* handle = reinterpret_cast<std::shared_ptr<Watch>*>(watcher);
  char c = 1;
  [[maybe_unused]] ssize_t n = ::write((*handle)->cancel_pipe[1], &c, 1);
  delete handle;
}

bool screen_saver_running() { return false; }

void clear_keyboard_state() {}

}  // namespace platform::watch
