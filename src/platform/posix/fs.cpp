/*
 * File and folder calls on POSIX for paths written the Windows way. Every path passes through
 * os_path, and every failure is kept per thread as an errno or as a reason of its own for
 * last_error_text. A test can arm g_faults with inject_fault so that chosen calls fail as a
 * locked, failing or full disk would. copy_file writes to a temporary noted with leftovers and
 * renames it into place, so a killed program leaves only a temporary that the next start removes.
 */
#include "platform/fs.h"
#include "platform/leftovers.h"
#include "platform/posix/os_path.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <atomic>
#include <vector>

namespace platform::fs {

// Only backslashes change, so "dir\\file.txt" reaches the system as "dir/file.txt". Drive letters
// and anything else stay as they are.
std::string os_path(const std::string& path) {
  std::string out(path);
  for (char& c : out)
    if (c == '\\') c = '/';
  return out;
}

namespace {
// Kept per thread, so one thread's failure never overwrites the code another thread is about to
// read. remember and remember_reason each clear the other, so only the latest failure is reported.
thread_local int g_last_errno = 0;
// A reason of our own for the last failure, when the system's code would not say it.
thread_local std::string g_last_reason;

std::string errno_text(int e) { return std::strerror(e); }

void remember(int e) {
  g_last_errno = e;
  g_last_reason.clear();
}
void remember_reason(std::string_view reason) {
  g_last_errno = 0;
  g_last_reason = reason;
}

// Armed through inject_fault. Each call below asks it whether this call of its kind is one a test
// wants to fail.
FaultSwitch g_faults;

// True when a test asked this call of the kind to fail.
bool fault(Fault kind) { return g_faults.take(int(kind)); }
}  // namespace

bool exists(const std::string& path) {
  struct stat st;
  return ::stat(os_path(path).c_str(), &st) == 0;
}

bool is_directory(const std::string& path) {
  struct stat st;
  return ::stat(os_path(path).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

int64_t file_size(const std::string& path) {
  struct stat st;
  if (::stat(os_path(path).c_str(), &st) != 0) {
    remember(errno);
    return -1;
  }
  return int64_t(st.st_size);
}

bool read_file(const std::string& path, std::string* data, std::string* error) {
  // An open fault or a read fault fails the whole read as an I/O error, and data is left as it
  // was.
  if (fault(Fault::kOpen) || fault(Fault::kRead)) {
    remember(EIO);
    if (error) *error = errno_text(EIO);
    return false;
  }
  FILE* f = std::fopen(os_path(path).c_str(), "rb");
  if (!f) {
    remember(errno);
    if (error) *error = errno_text(errno);
    return false;
  }
  // Cleared only once the file is open, so a failed open leaves the caller's data untouched.
  data->clear();
  char buf[65536];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) data->append(buf, n);
  // fread gives 0 both at the end and on an error, and ferror tells the two apart.
  bool ok = !std::ferror(f);
  if (!ok) {
    remember(errno);
    if (error) *error = errno_text(errno);
  }
  std::fclose(f);
  return ok;
}

// Shared by write_file ("wb", which empties the file first) and append_file ("ab", which adds to
// its end).
static bool put(const std::string& path, std::string_view data, const char* mode, std::string* error) {
  if (fault(Fault::kOpen)) {
    remember(EACCES);
    if (error) *error = errno_text(EACCES);
    return false;
  }
  FILE* f = std::fopen(os_path(path).c_str(), mode);
  if (!f) {
    remember(errno);
    if (error) *error = errno_text(errno);
    return false;
  }
  // An armed write fault writes half the bytes and then reports ENOSPC. For example, 10 bytes
  // leave 5 in the file.
  const bool full = fault(Fault::kWrite);  // a full disk: half of the data goes in
  const size_t want = full ? data.size() / 2 : data.size();
  bool ok = std::fwrite(data.data(), 1, want, f) == want;
  int e = ok ? 0 : errno;
  // A failure to close counts only when the write succeeded, so the first error is the one kept.
  if (std::fclose(f) != 0 && ok) ok = false, e = errno;
  if (full && ok) ok = false, e = ENOSPC;
  if (!ok) {
    remember(e);
    if (error) *error = errno_text(e);
  }
  return ok;
}

bool write_file(const std::string& path, std::string_view data, std::string* error) {
  return put(path, data, "wb", error);
}

bool append_file(const std::string& path, std::string_view data) { return put(path, data, "ab", nullptr); }

bool remove_file(const std::string& path) {
  if (fault(Fault::kDelete)) {
    remember(EACCES);
    return false;
  }
  if (::unlink(os_path(path).c_str()) == 0) return true;
  remember(errno);
  return false;
}

bool replace_file(const std::string& from, const std::string& to, std::string* error) {
  // rename() would replace a file its owner may not write; treat that as Windows treats a
  // read-only file.
  struct stat st;
  // e stays 0 only when no fault is armed, the destination is not a read-only plain file, and the
  // rename succeeds.
  int e = 0;
  if (fault(Fault::kRename)) {
    e = EACCES;
  } else if (::stat(os_path(to).c_str(), &st) == 0 && S_ISREG(st.st_mode) && !(st.st_mode & S_IWUSR)) {
    e = EACCES;
  } else if (::rename(os_path(from).c_str(), os_path(to).c_str()) != 0) {
    e = errno;
  }
  if (e == 0) return true;
  remember(e);
  if (error) *error = errno_text(e);
  return false;
}

// Parents are made first by recursion: "a/b/c" makes "a", then "a/b", then "a/b/c". Trailing
// slashes are dropped, but a lone "/" is kept.
bool create_folders(const std::string& folder) {
  std::string f = os_path(folder);
  while (f.size() > 1 && f.back() == '/') f.pop_back();
  if (f.empty()) return false;
  if (is_directory(f)) return true;
  size_t cut = f.find_last_of('/');
  // With cut at 0 the parent is the root, which is not made.
  if (cut != std::string::npos && cut > 0 && !create_folders(f.substr(0, cut))) return false;
  if (::mkdir(f.c_str(), 0777) == 0) return true;
  remember(errno);
  // A folder that already exists counts as made, including one made by someone else between the
  // check and mkdir.
  return errno == EEXIST && is_directory(f);
}

std::string executable_path() {
  char buf[PATH_MAX];
  // readlink writes no terminating NUL, so the string is built from the length it returns. A
  // failure gives an empty path.
  ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return {};
  return std::string(buf, size_t(n));
}

std::string temp_folder() {
  const char* t = std::getenv("TMPDIR");
  std::string dir = (t && *t) ? t : "/tmp";
  // The folder always ends in a slash, so a file name can be appended directly.
  if (dir.back() != '/') dir.push_back('/');
  return dir;
}

std::string new_temp_file(std::string_view prefix) {
  std::string name = temp_folder() + std::string(prefix) + "XXXXXX";
  // mkstemp replaces the XXXXXX, making a new empty file under a unique name. The file is closed
  // but left in place for the caller.
  int fd = ::mkstemp(name.data());
  if (fd < 0) {
    remember(errno);
    return {};
  }
  ::close(fd);
  return name;
}

// A reason of our own wins over the stored errno.
std::string last_error_text() { return g_last_reason.empty() ? errno_text(g_last_errno) : g_last_reason; }

char separator() { return '/'; }

namespace {

// Folds ASCII letters only, so bytes above 127 must match exactly.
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
  // An empty folder means the current directory.
  std::string base = folder.empty() ? "." : folder;
  DIR* dir = ::opendir(os_path(base).c_str());
  if (!dir) {
    remember(errno);
    return false;
  }
  if (base.back() != '/') base.push_back('/');
  while (const dirent* e = ::readdir(dir)) {
    std::string_view name = e->d_name;
    if (name == "." || name == ".." || !matches(pattern, name)) continue;
    std::string path = base + std::string(name);
    struct stat st;
    // lstat gives the link flag while is_directory follows links, so a link to a folder is
    // reported as both.
    bool link = ::lstat(os_path(path).c_str(), &st) == 0 && S_ISLNK(st.st_mode);
    out->push_back({std::string(name), is_directory(path), link});
  }
  ::closedir(dir);
  return true;
}


// ---------------------------------------------------------------- open files

File open(const std::string& path, OpenMode mode) {
  if (fault(Fault::kOpen)) {
    remember(EACCES);
    return kNoFile;
  }
  // O_CLOEXEC keeps the descriptor from passing to programs this process starts.
  int flags = O_CLOEXEC;
  switch (mode) {
    case OpenMode::kRead: flags |= O_RDONLY; break;
    // kReadWrite creates a missing file but keeps an existing one's content. kCreate empties it.
    case OpenMode::kReadWrite: flags |= O_RDWR | O_CREAT; break;
    case OpenMode::kCreate: flags |= O_WRONLY | O_CREAT | O_TRUNC; break;
  }
  int fd = ::open(os_path(path).c_str(), flags, 0666);
  if (fd < 0) {
    remember(errno);
    return kNoFile;
  }
  struct stat st;
  if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {  // Windows opens no folder as a file
    ::close(fd);
    remember(EISDIR);
    return kNoFile;
  }
  return File(fd);
}

void close(File file) {
  if (file != kNoFile) ::close(int(file));
}

// True with *done 0 at the end of the file. One read may return fewer bytes than size, and a read
// interrupted by a signal is retried.
bool read(File file, char* buffer, size_t size, size_t* done) {
  *done = 0;
  if (fault(Fault::kRead)) {
    remember(EIO);
    return false;
  }
  for (;;) {
    ssize_t n = ::read(int(file), buffer, size);
    if (n >= 0) {
      *done = size_t(n);
      return true;
    }
    if (errno != EINTR) {
      remember(errno);
      return false;
    }
  }
}

bool write(File file, std::string_view data, size_t* written) {
  // An armed write fault writes half the data, counts it in *written, and then fails with ENOSPC.
  bool injected = fault(Fault::kWrite);
  if (injected) data = data.substr(0, data.size() / 2);
  if (written) *written = 0;
  while (!data.empty()) {
    ssize_t n = ::write(int(file), data.data(), data.size());
    if (n < 0 && errno == EINTR) continue;
    // A write that takes no bytes is treated as a full disk.
    if (n <= 0) {
      remember(n < 0 ? errno : ENOSPC);
      return false;
    }
    data.remove_prefix(size_t(n));
    if (written) *written += size_t(n);
  }
  if (injected) remember(ENOSPC);
  return !injected;
}

bool seek(File file, int64_t offset, From from) {
  // Only positions from the start or from the end are supported.
  if (::lseek(int(file), off_t(offset), from == From::kEnd ? SEEK_END : SEEK_SET) >= 0) return true;
  remember(errno);
  return false;
}

int64_t size_of(File file) {
  struct stat st;
  if (::fstat(int(file), &st) == 0) return int64_t(st.st_size);
  remember(errno);
  return -1;
}

bool set_size(File file, int64_t size) {
  // A negative size fails with EINVAL without calling the system. ftruncate shortens the file, or
  // lengthens it with zeros.
  if (size >= 0 && ::ftruncate(int(file), off_t(size)) == 0) return true;
  remember(size < 0 ? EINVAL : errno);
  return false;
}

// ---------------------------------------------------------------- whole files and folders

namespace {

// Moves the bytes of one open file to another: in the kernel where it can, else through a
// buffer.
bool copy_bytes(int in, int out) {
  // The kernel copy is skipped while any fault is armed, so injected read and write faults are
  // reached through read and write below.
  if (!g_faults.armed()) {
    for (;;) {
      // Up to 1 GiB per call, from the files' own positions, until a call copies nothing at the
      // end of the input.
      ssize_t n = ::copy_file_range(in, nullptr, out, nullptr, size_t(1) << 30, 0);
      if (n == 0) return true;
      if (n > 0) continue;
      if (errno == EINTR) continue;
      // These codes mean the kernel cannot copy this pair. Because the positions have moved, the
      // buffered copy continues from where this one stopped.
      if (errno != EXDEV && errno != ENOSYS && errno != EINVAL && errno != EOPNOTSUPP) {
        remember(errno);
        return false;
      }
      break;  // this pair of files needs the plain way
    }
  }
  static constexpr size_t kBlock = size_t(1) << 20;
  std::string buffer(kBlock, '\0');
  for (;;) {
    size_t n = 0;
    // The fallback copies in 1 MiB blocks, and a short final block is written as read.
    if (!read(File(in), buffer.data(), kBlock, &n)) return false;
    if (n == 0) return true;
    if (!write(File(out), std::string_view(buffer.data(), n))) return false;
  }
}

// A missing destination is fine. A folder, or a plain file without its owner's write bit, is
// refused, as Windows refuses a read-only file.
bool writable_if_present(const std::string& path) {
  struct stat st;
  if (::stat(os_path(path).c_str(), &st) != 0) return true;
  if (S_ISDIR(st.st_mode)) {
    remember(EISDIR);
    return false;
  }
  if (S_ISREG(st.st_mode) && !(st.st_mode & S_IWUSR)) {
    remember(EACCES);
    return false;
  }
  return true;
}

}  // namespace

bool copy_file(const std::string& from, const std::string& to, std::string* error) {
  auto failed = [error]() {
    if (error) *error = last_error_text();
    return false;
  };
  // Copying a file onto itself fails with a reason of its own, since no errno says this.
  if (same_file(from, to)) {
    remember_reason("The source and the destination are the same file.");
    return failed();
  }
  // An armed open fault fails as though access were denied.
  int in = fault(Fault::kOpen) ? (errno = EACCES, -1) : ::open(os_path(from).c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) {
    remember(errno);
    return failed();
  }
  struct stat st;
  // A folder cannot be the source.
  if (::fstat(in, &st) != 0 || S_ISDIR(st.st_mode)) {
    remember(S_ISDIR(st.st_mode) ? EISDIR : errno);
    ::close(in);
    return failed();
  }
  if (!writable_if_present(to)) {
    ::close(in);
    return failed();
  }
  // The copy's name carries this program's id and is noted until the copy is in place or
  // removed, so that a start after a kill removes it.
  const std::string temporary = leftovers::temporary_beside(to);
  // O_EXCL never opens an existing file under that name. The copy stays readable only by its owner
  // until it gets the source's mode below.
  int out = ::open(os_path(temporary).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (out < 0) {
    remember(errno);
    // temporary_beside has already noted the name, so it is forgotten even though no file was
    // made.
    leftovers::forget_temporary(temporary);
    ::close(in);
    return failed();
  }
  bool ok = copy_bytes(in, out);
  if (ok) {
    ::fchmod(out, st.st_mode & 0777);
    const struct timespec times[2] = {st.st_atim, st.st_mtim};
    ::futimens(out, times);  // the copy keeps the time it was last written, as Windows does
  }
  // A failure to close after a good copy fails the copy, since buffered data may not have reached
  // the disk.
  if (::close(out) != 0 && ok) {
    remember(errno);
    ok = false;
  }
  ::close(in);
  // rename replaces the destination in one step, so a reader sees either the old file or the whole
  // copy.
  if (ok && (fault(Fault::kRename) ? (errno = EACCES, true)
                                    : ::rename(os_path(temporary).c_str(), os_path(to).c_str()) != 0)) {
    remember(errno);
    ok = false;
  }
  // On any failure the temporary is removed. In every case it is forgotten, so no list names it
  // afterwards.
  if (!ok) ::unlink(os_path(temporary).c_str());
  leftovers::forget_temporary(temporary);
  return ok ? true : failed();
}

bool move(const std::string& from, const std::string& to) {
  if (fault(Fault::kRename)) {
    remember(EACCES);
    return false;
  }
  struct stat st;
  // An existing destination is refused unless it is the source itself. lstat also counts a link at
  // the destination whose target is missing.
  if (::lstat(os_path(to).c_str(), &st) == 0 && !same_file(from, to)) {
    remember(EEXIST);
    return false;
  }
  if (::rename(os_path(from).c_str(), os_path(to).c_str()) == 0) return true;
  remember(errno);
  return false;
}

bool remove_folder(const std::string& folder) {
  if (fault(Fault::kDelete)) {
    remember(EACCES);
    return false;
  }
  if (::rmdir(os_path(folder).c_str()) == 0) return true;
  remember(errno);
  return false;
}

bool make_writable(const std::string& path) {
  struct stat st;
  if (::stat(os_path(path).c_str(), &st) != 0) {
    remember(errno);
    return false;
  }
  // Already writable by its owner: nothing is changed.
  if (st.st_mode & S_IWUSR) return true;
  // Keeps every other mode bit and adds the owner's write bit.
  if (::chmod(os_path(path).c_str(), (st.st_mode & 07777) | S_IWUSR) == 0) return true;
  remember(errno);
  return false;
}

// The same device and inode. False when either path cannot be read, so a missing file is never the
// same as anything.
bool same_file(const std::string& a, const std::string& b) {
  struct stat sa, sb;
  return ::stat(os_path(a).c_str(), &sa) == 0 && ::stat(os_path(b).c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
         sa.st_ino == sb.st_ino;
}

bool set_current_directory(const std::string& folder) {
  if (::chdir(os_path(folder).c_str()) == 0) return true;
  remember(errno);
  return false;
}

// Purely textual, with no links resolved. In "/home/u", "a/./b/../c" becomes "/home/u/a/c". A ".."
// at the root stays at the root, and the result never ends in a slash except for "/" itself.
std::string full_path(const std::string& path) {
  if (path.empty()) return {};
  std::string whole = os_path(path);
  if (whole[0] != '/') {
    char buf[PATH_MAX];
    if (!::getcwd(buf, sizeof buf)) return {};
    whole = std::string(buf) + "/" + whole;
  }
  std::vector<std::string> parts;
  size_t at = 0;
  // The <= lets the part after the last slash be read. Empty parts from "//" or a trailing slash
  // are dropped.
  while (at <= whole.size()) {
    size_t end = whole.find('/', at);
    if (end == std::string::npos) end = whole.size();
    std::string part = whole.substr(at, end - at);
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    at = end + 1;
  }
  std::string out;
  for (const std::string& part : parts) out += "/" + part;
  return out.empty() ? "/" : out;
}

// Always empty here, whatever the name.
std::string search_path(const std::string&) { return {}; }

// Empty entries are skipped: "/bin::/usr/bin" gives two folders.
std::vector<std::string> path_folders() {
  std::vector<std::string> folders;
  const char* path = std::getenv("PATH");
  std::string_view rest = path ? path : "";
  while (!rest.empty()) {
    size_t cut = rest.find(':');
    std::string_view folder = rest.substr(0, cut);
    if (!folder.empty()) folders.emplace_back(folder);
    if (cut == std::string_view::npos) break;
    rest.remove_prefix(cut + 1);
  }
  return folders;
}

std::string last_resort_folder() { return "/"; }

// 0x10 for a folder, else 0x20. 0x1 is added when this process may not write the path, and 0x2 for
// a name starting with a dot (not "." or "..").
bool attributes(const std::string& path, uint32_t* bits) {
  struct stat st;
  if (::stat(os_path(path).c_str(), &st) != 0) {
    remember(errno);
    return false;
  }
  uint32_t a = S_ISDIR(st.st_mode) ? 0x10u : 0x20u;
  if (::access(os_path(path).c_str(), W_OK) != 0) a |= 0x1u;
  size_t cut = path.find_last_of("/\\");
  std::string_view name = cut == std::string::npos ? std::string_view(path) : std::string_view(path).substr(cut + 1);
  if (name.size() > 1 && name[0] == '.' && name != "..") a |= 0x2u;
  *bits = a;
  return true;
}

bool file_time_text(const std::string& path, FileTime which, std::string* text) {
  struct statx sx;
  // Asks for the birth time as well, which some file systems do not keep.
  if (::statx(AT_FDCWD, os_path(path).c_str(), 0, STATX_BASIC_STATS | STATX_BTIME, &sx) != 0) {
    remember(errno);
    return false;
  }
  struct statx_timestamp ts = sx.stx_mtime;
  if (which == FileTime::kAccessed) ts = sx.stx_atime;
  // Without a birth time, the creation time falls back to the time of the last write.
  if (which == FileTime::kCreated) ts = (sx.stx_mask & STATX_BTIME) ? sx.stx_btime : sx.stx_mtime;
  time_t seconds = time_t(ts.tv_sec);
  struct tm t;
  if (!::localtime_r(&seconds, &t)) {
    remember(EINVAL);
    return false;
  }
  // The short date and the time as an English locale writes them ("M/d/yyyy h:mm:ss tt").
  int hour = t.tm_hour % 12 == 0 ? 12 : t.tm_hour % 12;
  // The 12-hour clock turns hour 0 into 12 AM and hour 13 into 1 PM.
  char buf[64];
  std::snprintf(buf, sizeof buf, "%d/%d/%d %d:%02d:%02d %s", t.tm_mon + 1, t.tm_mday, t.tm_year + 1900, hour,
                t.tm_min, t.tm_sec, t.tm_hour < 12 ? "AM" : "PM");
  *text = buf;
  return true;
}

// ---------------------------------------------------------------- volumes

bool disk_space(const std::string& folder, uint64_t* total, uint64_t* free_to_caller) {
  // An empty folder means the current directory. The free space counts only the blocks open to
  // this user (f_bavail), times the fragment size.
  struct statvfs v;
  if (::statvfs(folder.empty() ? "." : os_path(folder).c_str(), &v) != 0) {
    remember(errno);
    return false;
  }
  *total = uint64_t(v.f_blocks) * v.f_frsize;
  *free_to_caller = uint64_t(v.f_bavail) * v.f_frsize;
  return true;
}

DriveType drive_type(const std::string& root) {
  struct statfs f;
  // A failed statfs gives kUnknown. Any file system type not listed counts as fixed.
  if (::statfs(root.empty() ? "/" : os_path(root).c_str(), &f) != 0) return DriveType::kUnknown;
  switch (static_cast<unsigned long>(f.f_type)) {
    case 0x6969:      // NFS
    case 0x517B:      // SMB
    case 0xFF534D42:  // CIFS
    case 0xFE534D42:  // SMB2
      return DriveType::kRemote;
    case 0x01021994:  // tmpfs
    case 0x858458F6:  // ramfs
      return DriveType::kRam;
    case 0x9660:      // ISO 9660
    case 0x15013346:  // UDF
      return DriveType::kCdRom;
    default:
      return DriveType::kFixed;
  }
}

bool volume_label(const std::string&, std::string* label, std::string* error) {
  label->clear();
  if (error) *error = "Volume labels are not available on this platform";
  return false;
}

// Hands calls and after to the shared switch that every call here consults.
void inject_fault(Fault fault, int calls, int after) { g_faults.arm(int(fault), calls, after); }
// Lets other code take a fault armed on this file's switch, as the calls here do.
bool take_fault(Fault kind) { return fault(kind); }

}  // namespace platform::fs
