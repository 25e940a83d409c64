// Executables and libraries: the raw-data resources of the running program and of another
// module opened only to read its data, and libraries loaded to call their functions.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform::module {

enum class Lookup {
  kFound,
  kMissing,      // the module has no such resource
  kCannotOpen,   // the module could not be opened; the error text says why
  kUnsupported,  // this system does not load modules; read the file instead
};

// Raw-data resource `id` (type 10) of the running program.
Lookup own_resource(int id, std::string* data);
// Raw-data resource `id` of the module file at path, opened as a data file.
Lookup file_resource(const std::string& path, int id, std::string* data, std::string* error);

// A library loaded to call its functions; 0 is none.
using Library = uintptr_t;
// Loads a library by file name or path, 0 when it cannot be loaded. The empty name is the
// running program with the libraries it was linked with, where the system can search them.
Library load_library(const std::string& name);
void free_library(Library library);
// The address of an exported function, 0 when the library has none of that name.
uintptr_t find_function(Library library, const std::string& name);
// The places where a library named by its file name is looked for after the name as given:
// the file name in the Windows folder and in the system folder (none where there are none).
std::vector<std::string> system_library_paths(std::string_view file_name);

// The most arguments call_function passes.
inline constexpr int kMaxCallArguments = 12;
// Calls the function at address with count (0 to 12) pointer-sized arguments, and returns its
// result register. The call is safe whatever the function's real argument count and whether
// it removes its arguments itself (stdcall) or leaves that to the caller (cdecl, with
// caller_cleans): missing arguments read as 0, and the stack is restored after the call.
// last_error receives the system's error code for the thread right after the call.
uintptr_t call_function(uintptr_t address, const uintptr_t* args, int count, bool caller_cleans,
                        uint32_t* last_error);
// The system's message for an error code that call_function reported.
std::string error_text(uint32_t code);

}  // namespace platform::module
