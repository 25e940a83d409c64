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

// ---------------------------------------------------------------- calling library functions

// Calls fn with the twelve 32-bit values at args pushed as its arguments and returns EAX.
// The stack pointer is kept in EBP, which every calling convention preserves, and restored
// from it after the call, so a function that removes its own arguments (stdcall), one that
// leaves them (cdecl), and one that takes more or fewer arguments than twelve all return
// here with the stack as it was. The arguments start on a 16-byte boundary.
extern "C" uint32_t zelko_call_thunk(uintptr_t fn, const uint32_t* args);
asm(R"(
  .text
  .p2align 4
  .globl _zelko_call_thunk
  .def _zelko_call_thunk; .scl 2; .type 32; .endef
_zelko_call_thunk:
  pushl %ebp
  movl  %esp, %ebp
  pushl %esi
  pushl %edi
  pushl %ebx
  subl  $48, %esp
  andl  $-16, %esp
  movl  12(%ebp), %esi
  movl  %esp, %edi
  movl  $12, %ecx
  cld
  rep movsl
  movl  8(%ebp), %eax
  call  *%eax
  leal  -12(%ebp), %esp
  popl  %ebx
  popl  %edi
  popl  %esi
  popl  %ebp
  ret
)");

namespace platform::module {

Library load_library(const std::string& name) {
  if (name.empty()) return 0;
  return reinterpret_cast<Library>(LoadLibraryA(name.c_str()));
}

void free_library(Library library) {
  if (library) FreeLibrary(reinterpret_cast<HMODULE>(library));
}

uintptr_t find_function(Library library, const std::string& name) {
  if (!library || name.empty()) return 0;
  return reinterpret_cast<uintptr_t>(GetProcAddress(reinterpret_cast<HMODULE>(library), name.c_str()));
}

std::vector<std::string> system_library_paths(std::string_view file_name) {
  std::vector<std::string> paths;
  char folder[MAX_PATH + 1];
  for (UINT(WINAPI * where)(LPSTR, UINT) : {GetWindowsDirectoryA, GetSystemDirectoryA}) {
    const UINT n = where(folder, sizeof folder);
    if (n == 0 || n >= sizeof folder) continue;
    std::string path(folder, n);
    if (path.back() != '\\') path += '\\';
    paths.push_back(path.append(file_name));
  }
  return paths;
}

uintptr_t call_function(uintptr_t address, const uintptr_t* args, int count, bool, uint32_t* last_error) {
  uint32_t values[kMaxCallArguments] = {};
  for (int i = 0; i < count && i < kMaxCallArguments; ++i) values[i] = uint32_t(args[i]);
  SetLastError(0);
  const uint32_t result = zelko_call_thunk(address, values);
  if (last_error) *last_error = GetLastError();
  return result;
}

std::string error_text(uint32_t code) { return win32::system_message(code); }

}  // namespace platform::module
