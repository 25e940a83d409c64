#include "platform/module.h"
#include "platform/win32/system_message.h"

#include <windows.h>

namespace platform::module {

namespace {

constexpr WORD kRawData = 10;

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
    if (error) *error = win32::system_message(GetLastError());
    return Lookup::kCannotOpen;
  }
  Lookup result = copy_resource(module, id, data);
  FreeLibrary(module);
  return result;
}

}  // namespace platform::module
