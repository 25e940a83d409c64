// Programs here are ELF files without resources; other modules are read as files by the
// caller, which parses them itself. Libraries for calls are shared objects opened with dlopen.
#include "platform/module.h"

#include <dlfcn.h>

#include <cerrno>
#include <cstring>

namespace platform::module {

Lookup own_resource(int, std::string* data) {
  data->clear();
  return Lookup::kMissing;
}

Lookup file_resource(const std::string&, int, std::string* data, std::string*) {
  data->clear();
  return Lookup::kUnsupported;
}

// ---------------------------------------------------------------- calling library functions

Library load_library(const std::string& name) {
  return reinterpret_cast<Library>(dlopen(name.empty() ? nullptr : name.c_str(), RTLD_NOW | RTLD_LOCAL));
}

void free_library(Library library) {
  if (library) dlclose(reinterpret_cast<void*>(library));
}

uintptr_t find_function(Library library, const std::string& name) {
  if (!library || name.empty()) return 0;
  return reinterpret_cast<uintptr_t>(dlsym(reinterpret_cast<void*>(library), name.c_str()));
}

std::vector<std::string> system_library_paths(std::string_view) { return {}; }

namespace {

using Function12 = uintptr_t (*)(uintptr_t, uintptr_t, uintptr_t, uintptr_t, uintptr_t, uintptr_t,
                                 uintptr_t, uintptr_t, uintptr_t, uintptr_t, uintptr_t, uintptr_t);

// Every function is called with twelve arguments, the missing ones 0: the caller removes
// them here, so a function that takes fewer simply does not read the rest. The function's
// real type is unknown, so the type check of calls through pointers is left out here.
#if defined(__clang__)
__attribute__((no_sanitize("function")))
#endif
uintptr_t call12(uintptr_t address, const uintptr_t* a) {
  const auto fn = reinterpret_cast<Function12>(address);
  return fn(a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8], a[9], a[10], a[11]);
}

}  // namespace

uintptr_t call_function(uintptr_t address, const uintptr_t* args, int count, bool, uint32_t* last_error) {
  uintptr_t values[kMaxCallArguments] = {};
  for (int i = 0; i < count && i < kMaxCallArguments; ++i) values[i] = args[i];
  errno = 0;
  const uintptr_t result = call12(address, values);
  if (last_error) *last_error = uint32_t(errno);
  return result;
}

std::string error_text(uint32_t code) { return std::strerror(int(code)); }

}  // namespace platform::module
