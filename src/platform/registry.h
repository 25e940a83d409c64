// The registry store: keys under five roots, each key holding subkeys and typed values.
// On Windows this is the system registry; elsewhere a per-user database of the program's own
// with the same model (case-insensitive names kept in their spelling, values as type + bytes).
//
// Paths given here are key paths relative to a root or an open key, components separated by
// single backslashes. Value names are taken as they stand ("" is the key's default value).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform::registry {

enum class Root : int {
  kClassesRoot = 1, kCurrentUser, kLocalMachine, kUsers, kCurrentConfig,
};

// An open key; 0 is no key. Roots need no opening: root_key() gives their handle.
using Key = uintptr_t;

enum class Access {
  kQuery,  // read values
  kList,   // read values, count and enumerate subkeys and values
  kWrite,  // read, write and delete values and subkeys
};

Key root_key(Root root);
// Opens an existing key; 0 when it does not exist or cannot be opened.
Key open_key(Key base, std::string_view path, Access access);
// Opens a key for writing, creating it and any missing parents; 0 on failure.
Key create_key(Key base, std::string_view path);
void close_key(Key key);

// A key's version: a number that moves with every change of the key's values (added, changed,
// deleted) or subkeys (added, deleted), whoever makes it (this process, another instance,
// another program); 0 once the key is deleted, never 0 for a key that exists. Natively it
// counts the changes; on Windows it is the key's last write time.
uint64_t key_version(Key key);
// The key's versions just before and just after one change made here; 0 when not known. On
// Windows another program's change that falls between the two readings and the change itself
// cannot be told from this one.
struct Versions {
  uint64_t before = 0, after = 0;
};
// How long a key's version read by a cache may be trusted without reading it again, in
// milliseconds: on Windows each reading is a round trip to the registry, natively a read of
// the mapped file.
uint32_t version_check_interval();

// Type and bytes of a value; false when the value does not exist or cannot be read.
bool query_value(Key key, std::string_view name, uint32_t* type, std::string* data);
// False when the store refuses the value (too large, no access, ...). *versions (when given)
// receives the key's versions around the change.
bool set_value(Key key, std::string_view name, uint32_t type, std::string_view data,
               Versions* versions = nullptr);
bool delete_value(Key key, std::string_view name, Versions* versions = nullptr);
// Deletes the key at path below base; fails while the key still has subkeys.
bool delete_key(Key base, std::string_view path);

// Name of the index-th subkey (alphabetical) or value (in the store's order); false past the end.
bool enum_subkey(Key key, uint32_t index, std::string* name);
bool enum_value(Key key, uint32_t index, std::string* name, uint32_t* type);
// Number of subkeys and values; false when the key cannot be examined.
bool key_counts(Key key, uint32_t* subkeys, uint32_t* values);

// All value names of a key in one pass (in the store's order); false when the key cannot be
// examined.
bool value_names(Key key, std::vector<std::string>* names);

// A change watch on one key: tells whether the key's values or subkeys may have changed since
// the watch was set, through this process or any other. It may report a change that did not happen,
// never the reverse. 0 is no watch.
using Watch = uintptr_t;
// Sets a watch on the key at path below base; 0 when the key cannot be watched (on Windows:
// when it does not exist).
Watch watch_key(Key base, std::string_view path);
// True when the key may have changed since the watch was set; always true for watch 0.
bool key_changed(Watch watch);
void end_watch(Watch watch);

// The system's message for the last failed operation of this thread.
std::string last_error_text();

// Names of the files in folder whose names begin with prefix and end with suffix (both compared
// without regard to case), for finding the side files of large values.
std::vector<std::string> find_files(const std::string& folder, std::string_view prefix,
                                    std::string_view suffix);

// Test seam: makes the next call of one kind fail as the store would. kOpen: open_key or
// create_key; kQuery: query_value; kSet: set_value; kDelete: delete_value or delete_key. One
// fault is pending at a time; kNone withdraws it.
enum class Fault { kNone, kOpen, kQuery, kSet, kDelete };
void inject_fault(Fault fault);

// A zero-filled area of memory shared by every process of the program that uses the same
// store (natively a file beside it, on Windows a named section of the session), for the
// program's own bookkeeping; the same address for the life of the store. Null when it cannot
// be had.
void* shared_area(size_t size);

// Closes the native store so that the next call opens it again, taking its location afresh
// (tests point ZELKO_REGISTRY at a scratch file). Nothing to do on Windows.
void close_store();
// Moves each time the store is closed, so that keys held open elsewhere can tell that they
// belong to a store that is gone. Always 0 on Windows.
uint32_t store_generation();

}  // namespace platform::registry
