// Executables and libraries as files of resources: the raw-data resources of the running
// program and of another module opened only to read its data.
#pragma once

#include <string>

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

}  // namespace platform::module
