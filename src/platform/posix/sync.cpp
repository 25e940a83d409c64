#include "platform/sync.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <string>

#include "platform/fs.h"

namespace platform::sync {

namespace {

int g_lock_fd = -1;
std::string g_lock_path;

// A file name for the instance: path separators made underscores, long names hashed.
std::string lock_path(std::string_view name) {
  std::string base(name);
  for (char& c : base)
    if (c == '/' || c == '\\') c = '_';
  if (base.size() > 200) {
    char hex[32];
    std::snprintf(hex, sizeof hex, "%016zx", std::hash<std::string_view>{}(name));
    base = hex;
  }
  return platform::fs::temp_folder() + "zelko-instance-" + base + ".lock";
}

}  // namespace

bool claim_instance(std::string_view name) {
  std::string path = lock_path(name);
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  // Without a lock file the rule cannot be applied; the program starts.
  if (fd < 0) return true;
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(fd);
    return false;
  }
  g_lock_fd = fd;
  g_lock_path = path;
  return true;
}

void release_instance() {
  if (g_lock_fd < 0) return;
  // Removed while still held, so that no later start locks a file about to vanish.
  ::unlink(g_lock_path.c_str());
  ::close(g_lock_fd);
  g_lock_fd = -1;
}

}  // namespace platform::sync
