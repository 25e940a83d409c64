#include "platform/module.h"

#include <windows.h>

namespace platform::module {

namespace {

constexpr WORD kRawData = 10;

std::string system_message(DWORD code) {
  char* buf = nullptr;
  DWORD n = FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                               FORMAT_MESSAGE_IGNORE_INSERTS,
                           nullptr, code, 0, reinterpret_cast<char*>(&buf), 0, nullptr);
  std::string text = n ? std::string(buf, n) : "Error " + std::to_string(code);
  if (buf) LocalFree(buf);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text;
}

Lookup copy_resource(HMODULE module, int id, std::string* data) {
  data->clear();
  HRSRC found = FindResourceA(module, MAKEINTRESOURCEA(id), MAKEINTRESOURCEA(kRawData));
  if (!found) return Lookup::kMissing;
  HGLOBAL loaded = LoadResource(module, found);
  DWORD size = SizeofResource(module, found);
  const void* bytes = loaded ? LockResource(loaded) : nullptr;
  if (!bytes) return Lookup::kMissing;
  data->assign(static_cast<const char*>(bytes), size);
  return Lookup::kFound;
}

}  // namespace

Lookup own_resource(int id, std::string* data) { return copy_resource(GetModuleHandleA(nullptr), id, data); }

Lookup file_resource(const std::string& path, int id, std::string* data, std::string* error) {
  data->clear();
  HMODULE module = LoadLibraryExA(path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
  if (!module) {
    if (error) *error = system_message(GetLastError());
    return Lookup::kCannotOpen;
  }
  Lookup result = copy_resource(module, id, data);
  FreeLibrary(module);
  return result;
}

}  // namespace platform::module
