// Files and paths. Paths are 8-bit texts in the system code page (Windows) or bytes (POSIX).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/fault_switch.h"

namespace platform::fs {

bool exists(const std::string& path);            // file or folder
bool is_directory(const std::string& path);
// Size in bytes, or -1 when the file cannot be examined.
int64_t file_size(const std::string& path);
// Reads the whole file; false (with error text from the system) when it cannot be read.
bool read_file(const std::string& path, std::string* data, std::string* error = nullptr);
bool write_file(const std::string& path, std::string_view data, std::string* error = nullptr);
bool append_file(const std::string& path, std::string_view data);
bool remove_file(const std::string& path);
// Puts the file from in the place of the file to in one step, so that a reader sees either the
// old file or the new one, never a part. Fails (and leaves both files alone) when to is a
// read-only file or the two paths are on different volumes.
bool replace_file(const std::string& from, const std::string& to, std::string* error = nullptr);
// Creates a folder and every missing folder above it; true when the folder exists afterwards.
bool create_folders(const std::string& folder);
// Full path of the running program's executable.
std::string executable_path();
// The system's temporary folder, ending with a path separator.
std::string temp_folder();
// A new, empty file in the temporary folder whose name begins with prefix (Windows:
// GetTempFileNameA, so the name ends with ".tmp"); empty when none can be made.
std::string new_temp_file(std::string_view prefix);
// The system's message for the last error of a file operation.
std::string last_error_text();
char separator();

// The entries of a folder whose names match a wildcard pattern ("*" any run of characters,
// "?" one character, letters without regard to case; "*.*" matches every name), without "."
// and "..", in the order the system gives them. False when the folder cannot be listed.
struct FolderEntry {
  std::string name;
  bool folder = false;
  bool link = false;  // a symbolic link or junction: a recursive walk does not enter it
};
bool find_entries(const std::string& folder, std::string_view pattern, std::vector<FolderEntry>* out);

// ---------------------------------------------------------------- open files

// An open file; kNoFile is none. Failed calls keep their reason for last_error_text().
using File = intptr_t;
inline constexpr File kNoFile = -1;

enum class OpenMode {
  kRead,       // an existing file, for reading
  kReadWrite,  // reading and writing; created when missing
  kCreate,     // writing; created, or emptied when it exists
};
// Other programs may read and write the file while it is open.
File open(const std::string& path, OpenMode mode);
void close(File file);
// Reads up to size bytes at the current position; *done is 0 at the end of the file.
bool read(File file, char* buffer, size_t size, size_t* done);
// Writes all of data at the current position; false when less could be written. *written
// (when given) receives the bytes that were written.
bool write(File file, std::string_view data, size_t* written = nullptr);
enum class From { kBegin, kEnd };
bool seek(File file, int64_t offset, From from);
int64_t size_of(File file);
// Sets the end of the file at size (the position stays where it was).
bool set_size(File file, int64_t size);

// ---------------------------------------------------------------- whole files and folders

// Copies a file, replacing an existing copy. The copy is written under another name and put in
// place once complete, so an earlier destination stays whole when the copy fails. Copying a
// file onto itself fails.
bool copy_file(const std::string& from, const std::string& to, std::string* error = nullptr);
// Renames or moves a file or folder; fails when the destination exists or lies on another
// volume (callers copy then).
bool move(const std::string& from, const std::string& to);
// Removes an empty folder.
bool remove_folder(const std::string& folder);
// Makes a file deletable and writable (the read-only attribute cleared).
bool make_writable(const std::string& path);
// True when both names reach the same file.
bool same_file(const std::string& a, const std::string& b);
bool set_current_directory(const std::string& folder);
// The path made absolute against the current directory, "." and ".." resolved; empty when the
// system cannot make it.
std::string full_path(const std::string& path);
// The system's own search for a file name (Windows: SearchPathA); empty when it finds nothing
// or the system has no such search.
std::string search_path(const std::string& name);
// The folders of the PATH environment variable, in order.
std::vector<std::string> path_folders();
// The root folder a bare name is tried in last ("C:" on Windows, "/" elsewhere).
std::string last_resort_folder();

// The attribute bits as Windows gives them (read-only 0x1, hidden 0x2, system 0x4, folder 0x10,
// archive 0x20, normal 0x80, temporary 0x100, compressed 0x800); elsewhere made from the file's
// kind, write permission and name. False when the path does not exist.
bool attributes(const std::string& path, uint32_t* bits);

enum class FileTime { kCreated, kAccessed, kWritten };
// A file's or folder's time in local time as the user's short date, a blank and the time of
// day. False when the path cannot be examined.
bool file_time_text(const std::string& path, FileTime which, std::string* text);

// ---------------------------------------------------------------- volumes

// Bytes of the volume that holds folder (empty: the current one): its size and the space free
// to this user.
bool disk_space(const std::string& folder, uint64_t* total, uint64_t* free_to_caller);
enum class DriveType { kUnknown, kRemovable, kFixed, kRemote, kCdRom, kRam };
DriveType drive_type(const std::string& root);
// The label of the volume whose root is given; false with the reason where there is none.
bool volume_label(const std::string& root, std::string* label, std::string* error);

// Test seam: makes calls of one kind fail as the system would. kOpen: an open (open,
// read_file, write_file, append_file, copy_file); kRead: a read of a file's bytes; kWrite: a
// write, which stops half way as on a full disk (write, write_file, append_file, copy_file);
// kRename: replace_file, move or copy_file's final step; kDelete: remove_file or
// remove_folder. The next `after` calls of the kind go through, then `calls` of them fail
// (kUntilWithdrawn: every one until withdrawn). Several kinds may be pending at once;
// injecting a kind again replaces its plan, and kNone withdraws them all. Costs one atomic
// read per call when unused.
enum class Fault { kNone, kOpen, kRead, kWrite, kRename, kDelete };
void inject_fault(Fault fault, int calls = 1, int after = 0);
// For the parts of this layer that reach files by the system's own means (profile files on
// Windows): true, once, when a test asked for this fault.
bool take_fault(Fault fault);

}  // namespace platform::fs
