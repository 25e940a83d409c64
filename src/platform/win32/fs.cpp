/*
 * File system access on Windows through the ANSI API: whole-file reads and writes, open-file
 * handles, copies, moves, folder listing and creation, paths, attributes and volumes. Each failing
 * call records the system error in a thread-local, which last_error_text turns into text, and many
 * calls also write that text to an optional *error. inject_fault arms switches that make chosen
 * kinds of call fail. Each injected failure sets a matching system code first, so it reports like
 * a real one.
 */
#include "platform/fs.h"
#include "platform/leftovers.h"
#include "platform/win32/system_message.h"

#include <windows.h>

#include <atomic>
#include <vector>

namespace platform::fs {

namespace {
// Kept per thread, so one thread's failure does not overwrite another thread's reason.
thread_local DWORD g_last_error = 0;
// A reason of our own for the last failure, when the system's code would not say it.
thread_local std::string g_last_reason;

// Captures GetLastError at once, before any other call can change it, and drops any reason of our
// own.
void remember_error(std::string* error) {
  g_last_error = GetLastError();
  g_last_reason.clear();
  if (error) *error = win32::system_message(g_last_error);
}

FaultSwitch g_faults;

// True when a test asked this call of the kind to fail.
bool fault(Fault kind) { return g_faults.take(int(kind)); }

// Sets the system's last error to code and keeps it as the reason of this failure.
bool fail_with(DWORD code, std::string* error) {
  SetLastError(code);
  remember_error(error);
  return false;
}
}  // namespace

// True for files and folders alike. Any error, not only a missing path, gives false.
bool exists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

bool is_directory(const std::string& path) {
  DWORD a = GetFileAttributesA(path.c_str());
  // False both for a file and for a path that does not exist.
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

int64_t file_size(const std::string& path) {
  WIN32_FILE_ATTRIBUTE_DATA d;
  if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &d)) {
    remember_error(nullptr);
    return -1;
  }
  // Joins the two 32-bit halves; for example, high 1 and low 16 give 4294967312.
  return (int64_t(d.nFileSizeHigh) << 32) | d.nFileSizeLow;
}

bool read_file(const std::string& path, std::string* data, std::string* error) {
  // Injected faults are checked before the file is touched, so an injected failure changes
  // nothing.
  if (fault(Fault::kOpen)) return fail_with(ERROR_ACCESS_DENIED, error);
  if (fault(Fault::kRead)) return fail_with(ERROR_READ_FAULT, error);
  // Other handles may read and write the file meanwhile.
  HANDLE h = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    remember_error(error);
    return false;
  }
  // The output is cleared only after the open succeeds; on a read error it keeps what was read so
  // far.
  data->clear();
  char buf[65536];
  DWORD n = 0;
  bool ok = true;
  for (;;) {
    if (!ReadFile(h, buf, sizeof buf, &n, nullptr)) {
      remember_error(error);
      ok = false;
      break;
    }
    // ReadFile reporting zero bytes means end of file.
    if (n == 0) break;
    data->append(buf, n);
  }
  CloseHandle(h);
  return ok;
}

// Shared by write_file, whose CREATE_ALWAYS creates or truncates, and append_file, whose
// OPEN_ALWAYS keeps the content and then seeks to its end.
static bool put(const std::string& path, std::string_view data, DWORD disposition, bool append,
                std::string* error) {
  if (fault(Fault::kOpen)) return fail_with(ERROR_ACCESS_DENIED, error);
  HANDLE h = CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, disposition,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    remember_error(error);
    return false;
  }
  if (append) SetFilePointer(h, 0, nullptr, FILE_END);
  DWORD done = 0;
  const bool full = fault(Fault::kWrite);  // a full disk: half of the data goes in
  const DWORD want = DWORD(full ? data.size() / 2 : data.size());
  // Nothing to write counts as success; otherwise every wanted byte must go in. With the injected
  // fault and 11 bytes, 5 are written and the call then fails with ERROR_DISK_FULL.
  bool ok = want == 0 || (WriteFile(h, data.data(), want, &done, nullptr) && done == want);
  if (ok && full) {
    ok = false;
    SetLastError(ERROR_DISK_FULL);
  }
  if (!ok) remember_error(error);
  CloseHandle(h);
  return ok;
}

bool write_file(const std::string& path, std::string_view data, std::string* error) {
  return put(path, data, CREATE_ALWAYS, false, error);
}

// Appends without giving error text; the reason is still kept for last_error_text.
bool append_file(const std::string& path, std::string_view data) {
  return put(path, data, OPEN_ALWAYS, true, nullptr);
}

bool remove_file(const std::string& path) {
  if (fault(Fault::kDelete)) return fail_with(ERROR_ACCESS_DENIED, nullptr);
  if (DeleteFileA(path.c_str())) return true;
  remember_error(nullptr);
  return false;
}

// Moves from over to in one step, replacing it; MOVEFILE_WRITE_THROUGH returns only once the move
// is on disk.
bool replace_file(const std::string& from, const std::string& to, std::string* error) {
  // Windows refuses to replace a read-only file; say so before asking, as not every
  // implementation of the call checks.
  const DWORD attributes = GetFileAttributesA(to.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY)) {
    SetLastError(ERROR_ACCESS_DENIED);
    remember_error(error);
    return false;
  }
  if (fault(Fault::kRename)) return fail_with(ERROR_ACCESS_DENIED, error);
  if (MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) return true;
  remember_error(error);
  return false;
}

bool create_folders(const std::string& folder) {
  // Trailing separators are dropped, but a lone one is kept; for example, "C:\a\b\" becomes
  // "C:\a\b".
  std::string f = folder;
  while (f.size() > 1 && (f.back() == '\\' || f.back() == '/')) f.pop_back();
  if (f.empty()) return false;
  if (is_directory(f)) return true;
  // Parents are made first by recursing on the part before the last separator. For example,
  // "C:\a\b" recurses to "C:\a", whose cut at 2 after "C:" stops the climb, as does a cut at 0.
  size_t cut = f.find_last_of("\\/");
  // A drive ("C:") or the root of a share ends the climb.
  if (cut != std::string::npos && cut > 0 && !(cut == 2 && f[1] == ':') && !create_folders(f.substr(0, cut)))
    return false;
  if (CreateDirectoryA(f.c_str(), nullptr)) return true;
  remember_error(nullptr);
  // A folder made meanwhile by someone else still counts as success, but a file with that name
  // does not.
  return g_last_error == ERROR_ALREADY_EXISTS && is_directory(f);
}

std::string executable_path() {
  char buf[MAX_PATH + 1];
  DWORD n = GetModuleFileNameA(nullptr, buf, sizeof buf);
  return std::string(buf, n);
}

std::string temp_folder() {
  char buf[MAX_PATH + 1];
  DWORD n = GetTempPathA(sizeof buf, buf);
  std::string dir(buf, n);
  // Makes sure the folder ends with a backslash so that names can be appended directly.
  if (dir.empty() || dir.back() != '\\') dir.push_back('\\');
  return dir;
}

std::string new_temp_file(std::string_view prefix) {
  char buf[MAX_PATH + 1];
  // With unique set to 0, the system picks the number and creates an empty file of that name; only
  // the first three chars of the prefix are used. Returns an empty string on failure.
  if (GetTempFileNameA(temp_folder().c_str(), std::string(prefix).c_str(), 0, buf) == 0) {
    remember_error(nullptr);
    return {};
  }
  return buf;
}

std::string last_error_text() {
  // A reason of our own, when set, as copy_file sets it for a copy onto the same file, wins over
  // the system code.
  return g_last_reason.empty() ? win32::system_message(g_last_error) : g_last_reason;
}

char separator() { return '\\'; }

bool find_entries(const std::string& folder, std::string_view pattern, std::vector<FolderEntry>* out) {
  out->clear();
  std::string mask = folder;
  // Adds a separator only when one is missing, so "C:\x" and "C:\x\" with "*.txt" both give
  // "C:\x\*.txt".
  if (!mask.empty() && mask.back() != '\\' && mask.back() != '/') mask.push_back('\\');
  mask.append(pattern);
  WIN32_FIND_DATAA found;
  HANDLE h = FindFirstFileA(mask.c_str(), &found);
  if (h == INVALID_HANDLE_VALUE) {
    remember_error(nullptr);
    // A folder without a match is still a folder that could be listed.
    return g_last_error == ERROR_FILE_NOT_FOUND || g_last_error == ERROR_NO_MORE_FILES;
  }
  do {
    std::string_view name = found.cFileName;
    // Skips the entries for the folder itself and its parent; continue still reaches FindNextFileA
    // in the loop's condition.
    if (name == "." || name == "..") continue;
    // Each entry records whether it is a folder and whether it is a reparse point, such as a
    // junction or symbolic link.
    out->push_back({std::string(name), (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0,
                    (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0});
  } while (FindNextFileA(h, &found));
  FindClose(h);
  return true;
}

// ---------------------------------------------------------------- open files

File open(const std::string& path, OpenMode mode) {
  if (fault(Fault::kOpen)) {
    SetLastError(ERROR_ACCESS_DENIED);
    remember_error(nullptr);
    return kNoFile;
  }
  DWORD access = GENERIC_READ, disposition = OPEN_EXISTING;
  // kReadWrite creates the file if it is missing, and kCreate creates or truncates it for writing
  // only. Any other mode opens an existing file read-only.
  if (mode == OpenMode::kReadWrite) access |= GENERIC_WRITE, disposition = OPEN_ALWAYS;
  if (mode == OpenMode::kCreate) access = GENERIC_WRITE, disposition = CREATE_ALWAYS;
  HANDLE h = CreateFileA(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, disposition,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    remember_error(nullptr);
    return kNoFile;
  }
  // The handle's value becomes the File; kNoFile is returned on every failure.
  return File(reinterpret_cast<intptr_t>(h));
}

namespace {
HANDLE handle_of(File file) { return reinterpret_cast<HANDLE>(file); }
}  // namespace

void close(File file) {
  // Closing kNoFile does nothing.
  if (file != kNoFile) CloseHandle(handle_of(file));
}

bool read(File file, char* buffer, size_t size, size_t* done) {
  *done = 0;
  if (fault(Fault::kRead)) {
    SetLastError(ERROR_READ_FAULT);
    remember_error(nullptr);
    return false;
  }
  DWORD n = 0;
  // Reads at most 1 GiB (0x40000000 bytes) per call, because a DWORD cannot hold every size_t; the
  // caller reads again for more.
  const DWORD ask = DWORD(size > 0x40000000u ? 0x40000000u : size);
  if (!ReadFile(handle_of(file), buffer, ask, &n, nullptr)) {
    remember_error(nullptr);
    return false;
  }
  *done = n;
  return true;
}

bool write(File file, std::string_view data, size_t* written) {
  const bool injected = fault(Fault::kWrite);
  // An injected fault writes only the first half and then fails with ERROR_DISK_FULL; *written
  // counts that half.
  if (injected) data = data.substr(0, data.size() / 2);
  if (written) *written = 0;
  while (!data.empty()) {
    // Writes in pieces of at most 1 GiB until everything is written. A zero-byte write with no
    // error code becomes ERROR_DISK_FULL, so the loop cannot spin.
    const DWORD ask = DWORD(data.size() > 0x40000000u ? 0x40000000u : data.size());
    DWORD n = 0;
    if (!WriteFile(handle_of(file), data.data(), ask, &n, nullptr) || n == 0) {
      if (n == 0 && GetLastError() == ERROR_SUCCESS) SetLastError(ERROR_DISK_FULL);
      remember_error(nullptr);
      return false;
    }
    data.remove_prefix(n);
    if (written) *written += n;
  }
  if (!injected) return true;
  SetLastError(ERROR_DISK_FULL);
  remember_error(nullptr);
  return false;
}

bool seek(File file, int64_t offset, From from) {
  LARGE_INTEGER to;
  to.QuadPart = offset;
  // Only kEnd counts from the end; every other origin counts from the start.
  if (SetFilePointerEx(handle_of(file), to, nullptr, from == From::kEnd ? FILE_END : FILE_BEGIN)) return true;
  remember_error(nullptr);
  return false;
}

int64_t size_of(File file) {
  LARGE_INTEGER size;
  if (GetFileSizeEx(handle_of(file), &size)) return size.QuadPart;
  remember_error(nullptr);
  return -1;
}

bool set_size(File file, int64_t size) {
  HANDLE h = handle_of(file);
  LARGE_INTEGER here{}, zero{}, to{};
  to.QuadPart = size;
  // A negative size is refused with ERROR_NEGATIVE_SEEK before the handle is touched.
  if (size < 0) {
    SetLastError(ERROR_NEGATIVE_SEEK);
    remember_error(nullptr);
    return false;
  }
  // Truncates or extends the file by moving the pointer to size and calling SetEndOfFile. The
  // pointer is then put back where it was, even when a step failed.
  bool ok = SetFilePointerEx(h, zero, &here, FILE_CURRENT) && SetFilePointerEx(h, to, nullptr, FILE_BEGIN) &&
            SetEndOfFile(h);
  if (!ok) remember_error(nullptr);
  SetFilePointerEx(h, here, nullptr, FILE_BEGIN);
  return ok;
}

// ---------------------------------------------------------------- whole files and folders

bool copy_file(const std::string& from, const std::string& to, std::string* error) {
  // A copy onto the same file under any name is refused with a reason of its own, leaving the
  // system code at 0.
  if (same_file(from, to)) {
    g_last_error = 0;
    g_last_reason = "The source and the destination are the same file.";
    if (error) *error = g_last_reason;
    return false;
  }
  if (fault(Fault::kOpen)) return fail_with(ERROR_ACCESS_DENIED, error);
  if (fault(Fault::kRead)) return fail_with(ERROR_READ_FAULT, error);
  // The system's copy writes over the destination in place and removes what it could not
  // finish, so it copies to a new file beside the destination, put in its place once whole. A
  // read-only or hidden destination is refused as the system's copy refuses it.
  const DWORD existing = GetFileAttributesA(to.c_str());
  if (existing != INVALID_FILE_ATTRIBUTES && (existing & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN)))
    return fail_with(ERROR_ACCESS_DENIED, error);
  // The temporary goes in the destination's folder, so the final move stays on one volume; a path
  // with no separator uses the current folder.
  const size_t cut = to.find_last_of("\\/:");
  const std::string folder = cut == std::string::npos ? std::string(".") : to.substr(0, cut + 1);
  char temporary[MAX_PATH + 1];
  // GetTempFileNameA creates the empty temporary file.
  if (GetTempFileNameA(folder.c_str(), "zkc", 0, temporary) == 0) {
    remember_error(error);
    return false;
  }
  // Noted until the copy is in place or removed, so that a start after a kill removes it.
  leftovers::note_temporary(temporary);
  // FALSE lets CopyFileA overwrite the empty temporary that was just made.
  bool ok = CopyFileA(from.c_str(), temporary, FALSE) != 0;
  if (ok && fault(Fault::kWrite)) ok = (SetLastError(ERROR_DISK_FULL), false);
  if (ok && fault(Fault::kRename)) ok = (SetLastError(ERROR_ACCESS_DENIED), false);
  if (ok) ok = MoveFileExA(temporary, to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
  if (!ok) {
    remember_error(error);
    // CopyFileA carries over the source's attributes, so a read-only temporary is made normal
    // before it is deleted.
    SetFileAttributesA(temporary, FILE_ATTRIBUTE_NORMAL);
    DeleteFileA(temporary);
  }
  // Forgotten on every path, whether the temporary was moved into place or deleted.
  leftovers::forget_temporary(temporary);
  return ok;
}

bool move(const std::string& from, const std::string& to) {
  if (fault(Fault::kRename)) return fail_with(ERROR_ACCESS_DENIED, nullptr);
  // MoveFileA fails if the destination exists, unlike replace_file.
  if (MoveFileA(from.c_str(), to.c_str())) return true;
  remember_error(nullptr);
  return false;
}

bool remove_folder(const std::string& folder) {
  if (fault(Fault::kDelete)) return fail_with(ERROR_ACCESS_DENIED, nullptr);
  if (RemoveDirectoryA(folder.c_str())) return true;
  remember_error(nullptr);
  return false;
}

// Clears every attribute, read-only included.
bool make_writable(const std::string& path) {
  if (SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL)) return true;
  remember_error(nullptr);
  return false;
}

bool same_file(const std::string& a, const std::string& b) {
  auto identity = [](const std::string& path, BY_HANDLE_FILE_INFORMATION* info) {
    // Access 0 reads only metadata. FILE_FLAG_BACKUP_SEMANTICS lets folders be opened too, and the
    // wide sharing lets the open go ahead beside other open handles.
    HANDLE h = CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    const bool ok = GetFileInformationByHandle(h, info);
    CloseHandle(h);
    return ok;
  };
  BY_HANDLE_FILE_INFORMATION ia, ib;
  // If either path cannot be opened, the two count as different files.
  if (!identity(a, &ia) || !identity(b, &ib)) return false;
  // The volume serial number and the 64-bit file index identify a file, so two names or links for
  // one file compare equal.
  return ia.dwVolumeSerialNumber == ib.dwVolumeSerialNumber && ia.nFileIndexHigh == ib.nFileIndexHigh &&
         ia.nFileIndexLow == ib.nFileIndexLow;
}

bool set_current_directory(const std::string& folder) {
  if (SetCurrentDirectoryA(folder.c_str())) return true;
  remember_error(nullptr);
  return false;
}

std::string full_path(const std::string& path) {
  if (path.empty()) return {};
  std::string buffer(MAX_PATH + 1, '\0');
  // The first try uses MAX_PATH + 1 chars. A longer result comes back as the size needed with the
  // terminator, and the second try allocates that much.
  for (int tries = 0; tries < 2; ++tries) {
    DWORD n = GetFullPathNameA(path.c_str(), DWORD(buffer.size()), buffer.data(), nullptr);
    if (n == 0) return {};
    if (n < buffer.size()) {
      buffer.resize(n);
      return buffer;
    }
    buffer.assign(n + 1, '\0');
  }
  return {};
}

std::string search_path(const std::string& name) {
  char buf[MAX_PATH + 1];
  char* file_part = nullptr;
  DWORD n = SearchPathA(nullptr, name.c_str(), nullptr, sizeof buf, buf, &file_part);
  // A result that does not fit the buffer gives an empty string, as if nothing was found.
  if (n == 0 || n >= sizeof buf) return {};
  return std::string(buf, n);
}

std::vector<std::string> path_folders() {
  std::vector<std::string> folders;
  DWORD size = GetEnvironmentVariableA("PATH", nullptr, 0);
  if (size == 0) return folders;
  std::string path(size, '\0');
  DWORD n = GetEnvironmentVariableA("PATH", path.data(), size);
  // If PATH grew between the two calls, it is treated as empty.
  path.resize(n < size ? n : 0);
  std::string_view rest = path;
  while (!rest.empty()) {
    size_t cut = rest.find(';');
    std::string_view folder = rest.substr(0, cut);
    // Empty pieces, as in "a;;b" or from a trailing ";", are skipped.
    if (!folder.empty()) folders.emplace_back(folder);
    if (cut == std::string_view::npos) break;
    rest.remove_prefix(cut + 1);
  }
  return folders;
}

std::string last_resort_folder() { return "C:\\"; }

// On success, *bits holds the raw FILE_ATTRIBUTE flags.
bool attributes(const std::string& path, uint32_t* bits) {
  DWORD a = GetFileAttributesA(path.c_str());
  if (a == INVALID_FILE_ATTRIBUTES) {
    remember_error(nullptr);
    return false;
  }
  *bits = a;
  return true;
}

bool file_time_text(const std::string& path, FileTime which, std::string* text) {
  WIN32_FILE_ATTRIBUTE_DATA d;
  if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &d)) {
    remember_error(nullptr);
    return false;
  }
  // Any choice other than kWritten or kAccessed picks the creation time.
  FILETIME t = which == FileTime::kWritten ? d.ftLastWriteTime
               : which == FileTime::kAccessed ? d.ftLastAccessTime : d.ftCreationTime;
  FILETIME local;
  SYSTEMTIME st;
  // Converts from UTC to local time before formatting.
  if (!FileTimeToLocalFileTime(&t, &local) || !FileTimeToSystemTime(&local, &st)) {
    remember_error(nullptr);
    return false;
  }
  char date[128] = {}, time[128] = {};
  GetDateFormatA(LOCALE_USER_DEFAULT, DATE_SHORTDATE, &st, nullptr, date, sizeof date);
  GetTimeFormatA(LOCALE_USER_DEFAULT, LOCALE_NOUSEROVERRIDE, &st, nullptr, time, sizeof time);
  *text = std::string(date) + " " + time;
  return true;
}

// ---------------------------------------------------------------- volumes

bool disk_space(const std::string& folder, uint64_t* total, uint64_t* free_to_caller) {
  ULARGE_INTEGER available{}, size{}, free_total{};
  // An empty folder asks about the current directory's drive.
  if (!GetDiskFreeSpaceExA(folder.empty() ? nullptr : folder.c_str(), &available, &size, &free_total)) {
    remember_error(nullptr);
    return false;
  }
  *total = size.QuadPart;
  *free_to_caller = available.QuadPart;
  return true;
}

DriveType drive_type(const std::string& root) {
  // An empty root means the current directory's drive.
  switch (GetDriveTypeA(root.empty() ? nullptr : root.c_str())) {
    case DRIVE_REMOVABLE: return DriveType::kRemovable;
    case DRIVE_FIXED: return DriveType::kFixed;
    case DRIVE_REMOTE: return DriveType::kRemote;
    case DRIVE_CDROM: return DriveType::kCdRom;
    case DRIVE_RAMDISK: return DriveType::kRam;
    default: return DriveType::kUnknown;
  }
}

// *label is empty on failure; error may be null.
bool volume_label(const std::string& root, std::string* label, std::string* error) {
  char name[MAX_PATH + 1] = {};
  label->clear();
  if (!GetVolumeInformationA(root.c_str(), name, sizeof name, nullptr, nullptr, nullptr, nullptr, 0)) {
    remember_error(error);
    return false;
  }
  *label = name;
  return true;
}

void inject_fault(Fault fault, int calls, int after) { g_faults.arm(int(fault), calls, after); }
bool take_fault(Fault kind) { return fault(kind); }

}  // namespace platform::fs
