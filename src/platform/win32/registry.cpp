// The registry store on Windows: advapi32.
#include "platform/registry.h"
#include "platform/win32/system_message.h"

#include <windows.h>

#include <algorithm>
#include <atomic>

namespace platform::registry {

namespace {

thread_local LONG t_status = ERROR_SUCCESS;
std::atomic<int> g_fault{int(Fault::kNone)};

// The buffer of a value's first read.
constexpr DWORD kFirstReadSize = 1024;

// Changes made by this process, for the change watch: the system signals a watch's event for
// them too, but this counter does not depend on when it does.
std::atomic<uint32_t> g_local_changes{0};

bool note_change(bool done) {
  if (done) g_local_changes.fetch_add(1, std::memory_order_relaxed);
  return done;
}

bool take_fault(Fault fault, LONG status) {
  if (g_fault.load(std::memory_order_relaxed) != int(fault)) return false;
  int expected = int(fault);
  if (!g_fault.compare_exchange_strong(expected, int(Fault::kNone))) return false;
  t_status = status;
  return true;
}

bool succeeded(LONG status) {
  t_status = status;
  return status == ERROR_SUCCESS;
}

// The 64-bit view of the registry, so that this 32-bit program sees (and writes) the same keys
// as native programs on 64-bit Windows; Windows 2000 (5.0) knows no views.
REGSAM view() {
  static const REGSAM flags = [] {
    DWORD version = GetVersion();
    bool windows_2000 = LOBYTE(LOWORD(version)) == 5 && HIBYTE(LOWORD(version)) == 0;
    return windows_2000 ? REGSAM(0) : REGSAM(KEY_WOW64_64KEY);
  }();
  return flags;
}

REGSAM rights(Access access) {
  switch (access) {
    case Access::kQuery: return KEY_QUERY_VALUE | view();
    case Access::kList: return KEY_READ | view();
    case Access::kWrite: break;
  }
  return KEY_READ | KEY_SET_VALUE | KEY_CREATE_SUB_KEY | view();
}

HKEY handle(Key key) { return reinterpret_cast<HKEY>(key); }

bool is_root(Key key) {
  HKEY h = handle(key);
  return h == HKEY_CLASSES_ROOT || h == HKEY_CURRENT_USER || h == HKEY_LOCAL_MACHINE ||
         h == HKEY_USERS || h == HKEY_CURRENT_CONFIG;
}

std::string_view without_backslashes_at_end(std::string_view path) {
  while (!path.empty() && path.back() == '\\') path.remove_suffix(1);
  return path;
}

// RegDeleteKeyExA (with the registry view) where the system has it, else RegDeleteKeyA.
LONG delete_key_in_view(HKEY base, const std::string& path) {
  using DeleteKeyEx = LONG(WINAPI*)(HKEY, LPCSTR, REGSAM, DWORD);
  static const DeleteKeyEx delete_ex = [] {
    HMODULE advapi = GetModuleHandleA("advapi32.dll");
    FARPROC proc = advapi ? GetProcAddress(advapi, "RegDeleteKeyExA") : nullptr;
    return reinterpret_cast<DeleteKeyEx>(reinterpret_cast<void*>(proc));
  }();
  if (delete_ex && view()) return delete_ex(base, path.c_str(), view(), 0);
  return RegDeleteKeyA(base, path.c_str());
}

bool iequal_chars(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = char(x + 32);
    if (y >= 'A' && y <= 'Z') y = char(y + 32);
    if (x != y) return false;
  }
  return true;
}

}  // namespace

Key root_key(Root root) {
  switch (root) {
    case Root::kClassesRoot: return reinterpret_cast<Key>(HKEY_CLASSES_ROOT);
    case Root::kCurrentUser: return reinterpret_cast<Key>(HKEY_CURRENT_USER);
    case Root::kLocalMachine: return reinterpret_cast<Key>(HKEY_LOCAL_MACHINE);
    case Root::kUsers: return reinterpret_cast<Key>(HKEY_USERS);
    case Root::kCurrentConfig: return reinterpret_cast<Key>(HKEY_CURRENT_CONFIG);
  }
  return 0;
}

Key open_key(Key base, std::string_view path, Access access) {
  if (take_fault(Fault::kOpen, ERROR_ACCESS_DENIED)) return 0;
  HKEY key = nullptr;
  if (!succeeded(RegOpenKeyExA(handle(base), std::string(path).c_str(), 0, rights(access), &key)))
    return 0;
  return reinterpret_cast<Key>(key);
}

Key create_key(Key base, std::string_view path) {
  if (take_fault(Fault::kOpen, ERROR_ACCESS_DENIED)) return 0;
  HKEY key = nullptr;
  DWORD disposition = 0;
  LONG status = RegCreateKeyExA(handle(base), std::string(path).c_str(), 0, nullptr,
                                REG_OPTION_NON_VOLATILE, rights(Access::kWrite), nullptr, &key, &disposition);
  if (!succeeded(status)) return 0;
  note_change(disposition == REG_CREATED_NEW_KEY);
  return reinterpret_cast<Key>(key);
}

void close_key(Key key) {
  if (key && !is_root(key)) RegCloseKey(handle(key));
}

bool query_value(Key key, std::string_view name, uint32_t* type, std::string* data) {
  data->clear();
  if (take_fault(Fault::kQuery, ERROR_FILE_NOT_FOUND)) return false;
  std::string value_name(name);
  DWORD kind = 0;
  // Most values fit a first guess, which saves asking for the size first (each call is a
  // round trip to the registry).
  DWORD size = kFirstReadSize;
  LONG status = ERROR_MORE_DATA;
  while (status == ERROR_MORE_DATA) {
    data->resize(size);
    DWORD got = size;
    status = RegQueryValueExA(handle(key), value_name.c_str(), nullptr, &kind,
                              reinterpret_cast<BYTE*>(data->data()), &got);
    if (status == ERROR_SUCCESS) {
      data->resize(got);
      break;
    }
    if (status == ERROR_MORE_DATA) size = std::max<DWORD>(got, size * 2);  // too small, or it grew
  }
  if (!succeeded(status)) {
    data->clear();
    return false;
  }
  *type = kind;
  return true;
}

uint64_t key_version(Key key) {
  FILETIME written{};
  const LONG status = RegQueryInfoKeyA(handle(key), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                       nullptr, nullptr, nullptr, nullptr, &written);
  if (status != ERROR_SUCCESS) return 0;
  const uint64_t version = uint64_t(written.dwHighDateTime) << 32 | written.dwLowDateTime;
  return version ? version : 1;
}

// Each reading of a version is a round trip to the registry (to the wineserver under Wine).
uint32_t version_check_interval() { return 5; }

bool set_value(Key key, std::string_view name, uint32_t type, std::string_view data, Versions* versions) {
  if (versions) *versions = {};
  if (take_fault(Fault::kSet, ERROR_NO_SYSTEM_RESOURCES)) return false;
  const uint64_t before = versions ? key_version(key) : 0;
  if (!note_change(succeeded(RegSetValueExA(handle(key), std::string(name).c_str(), 0, type,
                                            reinterpret_cast<const BYTE*>(data.data()), DWORD(data.size())))))
    return false;
  if (versions && before) *versions = {before, key_version(key)};
  return true;
}

bool delete_value(Key key, std::string_view name, Versions* versions) {
  if (versions) *versions = {};
  if (take_fault(Fault::kDelete, ERROR_ACCESS_DENIED)) return false;
  const uint64_t before = versions ? key_version(key) : 0;
  if (!note_change(succeeded(RegDeleteValueA(handle(key), std::string(name).c_str())))) return false;
  if (versions && before) *versions = {before, key_version(key)};
  return true;
}

bool delete_key(Key base, std::string_view path) {
  if (take_fault(Fault::kDelete, ERROR_ACCESS_DENIED)) return false;
  std::string_view subkey = without_backslashes_at_end(path);
  if (subkey.empty()) return succeeded(ERROR_ACCESS_DENIED);  // never the key itself
  return note_change(succeeded(delete_key_in_view(handle(base), std::string(subkey))));
}

bool enum_subkey(Key key, uint32_t index, std::string* name) {
  name->clear();
  char buffer[256];
  DWORD length = sizeof buffer;
  if (!succeeded(RegEnumKeyExA(handle(key), index, buffer, &length, nullptr, nullptr, nullptr, nullptr)))
    return false;
  name->assign(buffer, length);
  return true;
}

bool enum_value(Key key, uint32_t index, std::string* name, uint32_t* type) {
  name->clear();
  std::string buffer(16384, '\0');
  DWORD length = DWORD(buffer.size());
  DWORD kind = 0;
  if (!succeeded(RegEnumValueA(handle(key), index, buffer.data(), &length, nullptr, &kind, nullptr, nullptr)))
    return false;
  name->assign(buffer.data(), length);
  *type = kind;
  return true;
}

bool key_counts(Key key, uint32_t* subkeys, uint32_t* values) {
  DWORD keys = 0, vals = 0;
  if (!succeeded(RegQueryInfoKeyA(handle(key), nullptr, nullptr, nullptr, &keys, nullptr, nullptr,
                                  &vals, nullptr, nullptr, nullptr, nullptr)))
    return false;
  *subkeys = keys;
  *values = vals;
  return true;
}

bool value_names(Key key, std::vector<std::string>* names) {
  names->clear();
  DWORD count = 0, longest = 0;
  if (!succeeded(RegQueryInfoKeyA(handle(key), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                  &count, &longest, nullptr, nullptr, nullptr)))
    return false;
  std::string buffer(size_t(longest) + 1, '\0');
  for (DWORD index = 0;; ++index) {
    DWORD length = DWORD(buffer.size());
    LONG status = RegEnumValueA(handle(key), index, buffer.data(), &length, nullptr, nullptr, nullptr, nullptr);
    if (status == ERROR_NO_MORE_ITEMS) return true;
    if (status == ERROR_MORE_DATA) {  // a longer name arrived meanwhile
      buffer.resize(buffer.size() * 2 + 256);
      --index;
      continue;
    }
    if (!succeeded(status)) {
      names->clear();
      return false;
    }
    names->emplace_back(buffer.data(), length);
  }
}

// ---------------------------------------------------------------------------------------------
// Change watch: a registry change notification on a handle of the watch's own, asking for
// value changes (which include values added and deleted) and subkeys added or deleted. The
// event is signalled for a change, when the key is deleted, and (before Windows 8) when the
// thread that set the watch ends: every case reads as "may have changed".

namespace {

struct KeyWatch {
  HKEY key;
  HANDLE event;
  uint32_t local;
};

constexpr DWORD kWatchFilter = REG_NOTIFY_CHANGE_NAME | REG_NOTIFY_CHANGE_LAST_SET;
// Keeps the watch after the setting thread ends (Windows 8 on); older systems refuse it.
constexpr DWORD kThreadAgnostic = 0x10000000L;

bool arm(HKEY key, HANDLE event) {
  LONG status = RegNotifyChangeKeyValue(key, FALSE, kWatchFilter | kThreadAgnostic, event, TRUE);
  if (status == ERROR_INVALID_PARAMETER)
    status = RegNotifyChangeKeyValue(key, FALSE, kWatchFilter, event, TRUE);
  return succeeded(status);
}

}  // namespace

Watch watch_key(Key base, std::string_view path) {
  KeyWatch w{nullptr, nullptr, g_local_changes.load(std::memory_order_relaxed)};
  if (!succeeded(RegOpenKeyExA(handle(base), std::string(path).c_str(), 0, KEY_NOTIFY | view(), &w.key)))
    return 0;
  w.event = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  if (!w.event || !arm(w.key, w.event)) {
    if (w.event) CloseHandle(w.event);
    RegCloseKey(w.key);
    return 0;
  }
  return reinterpret_cast<Watch>(new KeyWatch(w));
}

bool key_changed(Watch watch) {
  if (watch == 0) return true;
  const KeyWatch* w = reinterpret_cast<const KeyWatch*>(watch);
  if (g_local_changes.load(std::memory_order_relaxed) != w->local) return true;
  return WaitForSingleObject(w->event, 0) != WAIT_TIMEOUT;
}

void end_watch(Watch watch) {
  if (watch == 0) return;
  KeyWatch* w = reinterpret_cast<KeyWatch*>(watch);
  RegCloseKey(w->key);
  CloseHandle(w->event);
  delete w;
}

std::string last_error_text() { return win32::system_message(DWORD(t_status)); }

std::vector<std::string> find_files(const std::string& folder, std::string_view prefix,
                                    std::string_view suffix) {
  std::vector<std::string> names;
  std::string pattern = folder + std::string(prefix) + "*" + std::string(suffix);
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA(pattern.c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return names;
  do {
    std::string_view name = found.cFileName;
    // The pattern also matches short names and longer extensions; check the long name.
    if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) || name.size() < prefix.size() + suffix.size())
      continue;
    if (iequal_chars(name.substr(0, prefix.size()), prefix) &&
        iequal_chars(name.substr(name.size() - suffix.size()), suffix))
      names.emplace_back(name);
  } while (FindNextFileA(search, &found));
  FindClose(search);
  return names;
}

void* shared_area(size_t size) {
  // One section for the session: every process of the program that uses this registry sees
  // it. The first size asked for is the section's size; the view stays to the end of the
  // process.
  static HANDLE section = nullptr;
  static void* view_at = nullptr;
  static size_t mapped = 0;
  static SRWLOCK lock = SRWLOCK_INIT;
  AcquireSRWLockExclusive(&lock);
  if (!view_at) {
    section = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, DWORD(size),
                                 "Local\\ZelkoRegistryShared");
    if (section) view_at = MapViewOfFile(section, FILE_MAP_ALL_ACCESS, 0, 0, size);
    if (view_at) mapped = size;
  }
  void* result = mapped >= size ? view_at : nullptr;
  ReleaseSRWLockExclusive(&lock);
  return result;
}

void inject_fault(Fault fault) { g_fault = int(fault); }

void close_store() {}

uint32_t store_generation() { return 0; }

}  // namespace platform::registry
