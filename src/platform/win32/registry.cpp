// The registry store on Windows: advapi32.
#include "platform/registry.h"

#include <windows.h>

#include <atomic>

namespace platform::registry {

namespace {

thread_local LONG t_status = ERROR_SUCCESS;
std::atomic<int> g_fault{int(Fault::kNone)};

bool take_fault(Fault fault, LONG status) {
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
  LONG status = RegCreateKeyExA(handle(base), std::string(path).c_str(), 0, nullptr,
                                REG_OPTION_NON_VOLATILE, rights(Access::kWrite), nullptr, &key, nullptr);
  if (!succeeded(status)) return 0;
  return reinterpret_cast<Key>(key);
}

void close_key(Key key) {
  if (key && !is_root(key)) RegCloseKey(handle(key));
}

bool query_value(Key key, std::string_view name, uint32_t* type, std::string* data) {
  data->clear();
  if (take_fault(Fault::kQuery, ERROR_FILE_NOT_FOUND)) return false;
  std::string value_name(name);
  DWORD kind = 0, size = 0;
  LONG status = RegQueryValueExA(handle(key), value_name.c_str(), nullptr, &kind, nullptr, &size);
  while (status == ERROR_SUCCESS || status == ERROR_MORE_DATA) {
    data->resize(size);
    DWORD got = size;
    status = RegQueryValueExA(handle(key), value_name.c_str(), nullptr, &kind,
                              reinterpret_cast<BYTE*>(data->data()), &got);
    if (status == ERROR_SUCCESS) {
      data->resize(got);
      break;
    }
    if (status == ERROR_MORE_DATA) size = got;  // the value grew meanwhile
  }
  if (!succeeded(status)) {
    data->clear();
    return false;
  }
  *type = kind;
  return true;
}

bool set_value(Key key, std::string_view name, uint32_t type, std::string_view data) {
  if (take_fault(Fault::kSet, ERROR_NO_SYSTEM_RESOURCES)) return false;
  return succeeded(RegSetValueExA(handle(key), std::string(name).c_str(), 0, type,
                                  reinterpret_cast<const BYTE*>(data.data()), DWORD(data.size())));
}

bool delete_value(Key key, std::string_view name) {
  return succeeded(RegDeleteValueA(handle(key), std::string(name).c_str()));
}

bool delete_key(Key base, std::string_view path) {
  std::string_view subkey = without_backslashes_at_end(path);
  if (subkey.empty()) return succeeded(ERROR_ACCESS_DENIED);  // never the key itself
  return succeeded(delete_key_in_view(handle(base), std::string(subkey)));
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

std::string last_error_text() {
  char* buffer = nullptr;
  DWORD n = FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                               FORMAT_MESSAGE_IGNORE_INSERTS,
                           nullptr, DWORD(t_status), 0, reinterpret_cast<char*>(&buffer), 0, nullptr);
  std::string text = n ? std::string(buffer, n) : "Error " + std::to_string(t_status);
  if (buffer) LocalFree(buffer);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' '))
    text.pop_back();
  return text;
}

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

void inject_fault(Fault fault) { g_fault = int(fault); }

void close_store() {}

}  // namespace platform::registry
