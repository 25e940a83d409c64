#include "platform/fs.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform::fs {

namespace {
thread_local int g_last_errno = 0;

std::string errno_text(int e) { return std::strerror(e); }
}  // namespace

bool exists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

bool is_directory(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

int64_t file_size(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) {
    g_last_errno = errno;
    return -1;
  }
  return int64_t(st.st_size);
}

bool read_file(const std::string& path, std::string* data, std::string* error) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) {
    g_last_errno = errno;
    if (error) *error = errno_text(errno);
    return false;
  }
  data->clear();
  char buf[65536];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) data->append(buf, n);
  bool ok = !std::ferror(f);
  if (!ok) {
    g_last_errno = errno;
    if (error) *error = errno_text(errno);
  }
  std::fclose(f);
  return ok;
}

static bool put(const std::string& path, std::string_view data, const char* mode, std::string* error) {
  FILE* f = std::fopen(path.c_str(), mode);
  if (!f) {
    g_last_errno = errno;
    if (error) *error = errno_text(errno);
    return false;
  }
  bool ok = std::fwrite(data.data(), 1, data.size(), f) == data.size();
  ok = (std::fclose(f) == 0) && ok;
  if (!ok) {
    g_last_errno = errno;
    if (error) *error = errno_text(errno);
  }
  return ok;
}

bool write_file(const std::string& path, std::string_view data, std::string* error) {
  return put(path, data, "wb", error);
}

bool append_file(const std::string& path, std::string_view data) { return put(path, data, "ab", nullptr); }

bool remove_file(const std::string& path) {
  if (::unlink(path.c_str()) == 0) return true;
  g_last_errno = errno;
  return false;
}

bool replace_file(const std::string& from, const std::string& to, std::string* error) {
  // rename() would replace a file its owner may not write; treat that as Windows treats a
  // read-only file.
  struct stat st;
  int e = 0;
  if (::stat(to.c_str(), &st) == 0 && S_ISREG(st.st_mode) && !(st.st_mode & S_IWUSR)) {
    e = EACCES;
  } else if (::rename(from.c_str(), to.c_str()) != 0) {
    e = errno;
  }
  if (e == 0) return true;
  g_last_errno = e;
  if (error) *error = errno_text(e);
  return false;
}

bool create_folders(const std::string& folder) {
  std::string f = folder;
  while (f.size() > 1 && f.back() == '/') f.pop_back();
  if (f.empty()) return false;
  if (is_directory(f)) return true;
  size_t cut = f.find_last_of('/');
  if (cut != std::string::npos && cut > 0 && !create_folders(f.substr(0, cut))) return false;
  if (::mkdir(f.c_str(), 0777) == 0) return true;
  g_last_errno = errno;
  return errno == EEXIST && is_directory(f);
}

std::string executable_path() {
  char buf[PATH_MAX];
  ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return {};
  return std::string(buf, size_t(n));
}

std::string temp_folder() {
  const char* t = std::getenv("TMPDIR");
  std::string dir = (t && *t) ? t : "/tmp";
  if (dir.back() != '/') dir.push_back('/');
  return dir;
}

std::string last_error_text() { return errno_text(g_last_errno); }

char separator() { return '/'; }

namespace {

char fold(char c) { return (c >= 'A' && c <= 'Z') ? char(c + 32) : c; }

// Wildcards as the Windows file search reads them, without its short-name quirks.
bool matches(std::string_view pattern, std::string_view name) {
  if (pattern == "*.*" || pattern == "*") return true;
  size_t p = 0, n = 0, star = std::string_view::npos, resume = 0;
  while (n < name.size()) {
    if (p < pattern.size() && (pattern[p] == '?' || fold(pattern[p]) == fold(name[n]))) {
      ++p;
      ++n;
    } else if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      resume = n;
    } else if (star != std::string_view::npos) {
      p = star + 1;
      n = ++resume;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

}  // namespace

bool find_entries(const std::string& folder, std::string_view pattern, std::vector<FolderEntry>* out) {
  out->clear();
  std::string base = folder.empty() ? "." : folder;
  DIR* dir = ::opendir(base.c_str());
  if (!dir) {
    g_last_errno = errno;
    return false;
  }
  if (base.back() != '/') base.push_back('/');
  while (const dirent* e = ::readdir(dir)) {
    std::string_view name = e->d_name;
    if (name == "." || name == ".." || !matches(pattern, name)) continue;
    out->push_back({std::string(name), is_directory(base + std::string(name))});
  }
  ::closedir(dir);
  return true;
}

}  // namespace platform::fs
