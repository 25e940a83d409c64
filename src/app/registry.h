// Registry data named by one text, the registry path: a root prefix ("HKEY_CURRENT_USER\" and
// the others; none means the current user), a key path and a value name after the last single
// backslash ("\\" inside the name stands for one backslash; a trailing backslash names the
// default value). "*\" stands for "HKEY_CURRENT_USER\SOFTWARE\Zelko". Large values refused by
// the store live in "FILE::" side files in the temporary folder.
//
// On Windows this is the real registry; elsewhere a per-user store of the program's own with
// the same paths, roots and rules.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace registry {

enum ValueType : uint32_t {
  kNone = 0, kSz = 1, kExpandSz = 2, kBinary = 3, kDword = 4, kMultiSz = 7,
};

// Data size in bytes of the named value (a "FILE::" value: the file's size); 1 when the value
// cannot be read but the key opens and the path ends with a backslash; else 0.
// Sets the last value type.
uint32_t test(std::string_view path);
// Reads the value into *data; false (and an empty text) on failure, or when the value is
// larger than capacity bytes. REG_MULTI_SZ data comes back with CR LF between items.
bool read(std::string_view path, std::string* data, size_t capacity = SIZE_MAX);
// Writes the value; returns the byte length written, or 0.
uint32_t write(std::string_view path, ValueType type, std::string_view data);
// Deletes the value (or the key named by the whole path, with its subtree); true on success.
bool remove(std::string_view path);
// The type of the value most recently tested or read.
ValueType last_type();

// Number of subkeys (kind 1) or values (kind 2) of a key.
int count(std::string_view key_path, int kind);
// The n-th subkey (kind 1) or value (kind 2) name of a key, n from 0; returns 0 when there is
// none, else the value's type (or 1 for a subkey).
int enumerate(std::string_view key_path, int kind, int n, std::string* name);

// Deletes the temporary "SOFTWARE_Zelko*.dat" side files (user registry key substituted)
// that no stored value refers to any more (the main window's clean-up).
void delete_unreferenced_side_files();

}  // namespace registry
