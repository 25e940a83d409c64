// The list file of platform/leftovers.h and the process check, by POSIX calls.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/leftovers_system.h"
#include "platform/posix/os_path.h"

namespace platform::leftovers {

namespace {
int g_list = -1;  // the open list file; only platform/leftovers.cpp calls in, under its lock
}  // namespace

bool system_put_list(const std::string& path, std::string_view text) {
  if (g_list < 0) g_list = ::open(platform::fs::os_path(path).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (g_list < 0) return false;
  if (::ftruncate(g_list, 0) != 0) return false;
  size_t done = 0;
  while (done < text.size()) {
    ssize_t n = ::pwrite(g_list, text.data() + done, text.size() - done, off_t(done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += size_t(n);
  }
  return true;
}

void system_drop_list(const std::string& path) {
  if (g_list >= 0) ::close(g_list);
  g_list = -1;
  ::unlink(platform::fs::os_path(path).c_str());
}

bool system_read(const std::string& path, std::string* text) {
  int fd = ::open(platform::fs::os_path(path).c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  text->clear();
  char buffer[4096];
  for (;;) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    text->append(buffer, size_t(n));
  }
  ::close(fd);
  return true;
}

bool system_owned_by_user(const std::string& path) {
  struct stat st;
  if (::lstat(platform::fs::os_path(path).c_str(), &st) != 0) return false;
  return S_ISREG(st.st_mode) && st.st_uid == ::geteuid() && !(st.st_mode & (S_IWGRP | S_IWOTH));
}

bool system_remove(const std::string& path) { return ::unlink(platform::fs::os_path(path).c_str()) == 0; }

bool system_process_running(uint32_t id) {
  if (id == 0 || id > uint32_t(INT32_MAX)) return false;
  if (::kill(pid_t(id), 0) != 0 && errno != EPERM) return false;
  // A process that ended but was not collected by its parent yet still answers; its state
  // in /proc says so.
  std::string stat;
  if (!system_read("/proc/" + std::to_string(id) + "/stat", &stat)) return true;
  size_t close = stat.rfind(')');
  return close == std::string::npos || close + 2 >= stat.size() || (stat[close + 2] != 'Z' && stat[close + 2] != 'X');
}

}  // namespace platform::leftovers
