// Registry data named by one text, the registry path: a root prefix ("HKEY_CURRENT_USER\" and
// the others, each also without its leading "H"; none means the current user, the whole text
// being the key path), a key path and a value name after the last single backslash ("\\"
// inside the name stands for one backslash; a trailing backslash names the default value).
// "*\" stands for "HKEY_CURRENT_USER\SOFTWARE\Zelko". When a user registry key is configured,
// the first "\Zelko\" of a path names that key instead. Key path and value name together may
// hold at most 259 characters; longer paths are rejected.
//
// Paths are plain texts: a "%" in a path is an ordinary character.
//
// Large values that the store refuses live in side files in the temporary folder: the path
// with every backslash replaced by "_", plus ".dat"; the value then holds the text "FILE::"
// and that file's full path. Only a value naming exactly the side file of its own path is
// taken as such a reference; any other text beginning with "FILE::" is ordinary data.
//
// On Windows this is the real registry; elsewhere a per-user store of the program's own with
// the same paths, roots and rules (platform/registry.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/registry.h"

namespace registry {

enum ValueType : uint32_t {
  kNone = 0, kSz = 1, kExpandSz = 2, kBinary = 3, kDword = 4, kMultiSz = 7,
};

// Data above this size that the store refuses goes to a side file.
inline constexpr size_t kSideFileThreshold = 512;
// Key path and value name together; the split of a longer path is not supported.
inline constexpr size_t kMaxKeyAndValue = 259;
// The user registry key as it replaces the product word.
inline constexpr size_t kMaxUserKey = 128;

// A registry path taken apart.
struct Path {
  platform::registry::Root root = platform::registry::Root::kCurrentUser;
  std::string key;    // key path below the root ("" = the root itself)
  std::string value;  // value name, "" for the default value
  std::string whole;  // the whole path below the root read as a key path
  std::string text;   // the path after "*\" and the user registry key are applied
};
// False when the path is too long to split.
bool parse_path(std::string_view path, Path* out);
// The side file that holds the value of path when it is too large for the store.
std::string side_file_path(std::string_view path);

// Data size in bytes of the named value (a side-file value: the file's size); 1 when the value
// cannot be read or is empty but the key opens and the path names the default value; else 0.
// Sets the last value type.
uint32_t test(std::string_view path);
// Reads the value into *data; false (and an empty text) on failure, or when the value is
// larger than capacity bytes. Text values come back without their terminating NUL;
// REG_MULTI_SZ data comes back with CR LF between items. Sets the last value type.
bool read(std::string_view path, std::string* data, size_t capacity = SIZE_MAX);
// Reads values of one key one after another, the key opened once at the first read (a
// variable expansion reads several). Each read follows read()'s rules for the path
// key_path + "\" + value name; the key stays the one first opened.
class KeyReader {
 public:
  explicit KeyReader(std::string_view key_path);
  KeyReader(const KeyReader&) = delete;
  KeyReader& operator=(const KeyReader&) = delete;
  ~KeyReader();
  bool read(std::string_view value_name, std::string* data, size_t capacity = SIZE_MAX);

 private:
  std::string key_path_;
  platform::registry::Key key_ = 0;
  bool opened_ = false;
};
// A key held open for many value operations (the variable store's): the key path is taken
// apart once (the user registry key as it is at open()) and the key opened once. Values follow
// the rules of read(), test() and write() for the path key path + "\" + name; every change is
// noted in the change log (store/changes.h) and its position handed back.
class HeldKey {
 public:
  HeldKey() = default;
  HeldKey(const HeldKey&) = delete;
  HeldKey& operator=(const HeldKey&) = delete;
  ~HeldKey();
  // Opens the key that the key path names (the whole text is the key path); with create, makes
  // it when missing. False when it cannot be opened.
  bool open(std::string_view key_path, bool create);
  void close();
  bool is_open() const { return handle_ != 0; }
  // The key as the change log names it (set by open(), even when the key did not open).
  const std::string& text() const { return text_; }
  uint64_t id() const { return id_; }
  // platform::registry::key_version of the key; 0 when it is not open or is gone.
  uint64_t version() const;
  bool names(std::vector<std::string>* out) const;
  // The type and bytes of a value as the store holds them; false when there is none.
  bool query(std::string_view name, uint32_t* type, std::string* raw) const;
  // From those bytes: the value as read() gives it (false above capacity or for a missing side
  // file; sets the last value type), and its size as test() gives it.
  bool decode(std::string_view name, uint32_t type, std::string raw, std::string* data,
              size_t capacity = SIZE_MAX) const;
  uint32_t size(std::string_view name, std::string_view raw) const;
  // write() of one value; *stored receives the bytes as stored, *seq the change's position in
  // the change log (0 when none), *versions the key's versions around the change.
  uint32_t write(std::string_view name, ValueType type, std::string_view data, std::string* stored,
                 uint32_t* seq, platform::registry::Versions* versions = nullptr);

 private:
  Path value_path(std::string_view name) const;
  // False for a name that the path rules refuse (a backslash, too long).
  bool fits(std::string_view name) const;

  Path key_;
  std::string text_;
  uint64_t id_ = 0;
  platform::registry::Key handle_ = 0;
};

// Writes the value, creating its key and missing parents: a text (REG_SZ, REG_EXPAND_SZ) is
// stored with a terminating NUL, REG_MULTI_SZ data is a text of lines; returns the byte length
// stored, or 0.
uint32_t write(std::string_view path, ValueType type, std::string_view data);
// When the whole path is a key, deletes its subkeys first; then deletes the value named by the
// last component, or when there is none, the key named by the whole path. True on success.
// A path naming a root key as a whole deletes nothing.
bool remove(std::string_view path);
// Deletes a key with all its subkeys and values (the whole text is the key path).
bool remove_key(std::string_view key_path);
// The type of the value most recently tested or read on this thread.
ValueType last_type();
// The system's message for the last failed registry operation of this thread.
std::string last_error_text();

// Number of subkeys (kind 1) or values (kind 2) of a key (the whole text is the key path).
int count(std::string_view key_path, int kind);
// The n-th subkey (kind 1) or value (kind 2) name of a key, n from 0; returns 0 when there is
// none, else 1 for a subkey or the value's type (1 for an untyped value).
int enumerate(std::string_view key_path, int kind, int n, std::string* name);

// All value names of a key in one pass (the whole text is the key path); false when the key
// cannot be examined.
bool value_names(std::string_view key_path, std::vector<std::string>* names);
// A change watch (platform/registry.h) on a key (the whole text is the key path); 0 when none
// can be set. End it with platform::registry::end_watch.
platform::registry::Watch watch_key(std::string_view key_path);

// Settings operations. A REG_DWORD value reads as its number; any other value as text read by
// the leading-number rule; 0 when missing.
int32_t read_number(std::string_view path);
// The value as text (up to its first NUL; a REG_DWORD as its decimal text), cut to max_length
// characters; *number (when given) receives its leading-number value. Empty when missing.
std::string read_text(std::string_view path, size_t max_length = SIZE_MAX,
                      int32_t* number = nullptr);
uint32_t write_text(std::string_view path, std::string_view text);
uint32_t write_number(std::string_view path, int32_t value);

// Deletes the side files of the program's own key ("SOFTWARE_Zelko*.dat", with the user
// registry key in place of the product word) that no stored value refers to any more.
void delete_unreferenced_side_files();

// REG_MULTI_SZ conversions: each CR LF, lone CR or lone LF ends an item, two NULs end the
// data; back again, items up to the double NUL joined by CR LF.
std::string lines_to_multi_sz(std::string_view text);
std::string multi_sz_to_lines(std::string_view data);

}  // namespace registry
