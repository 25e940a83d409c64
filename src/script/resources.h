// Raw-data resources (type 10) carried by executables: the action catalogue (9001) and the
// script of a compiled executable (9002).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace resources {

inline constexpr int kCatalogue = 9001;
inline constexpr int kScript = 9002;

// Reads raw-data resource `id` of the module at path (empty: the running program). Returns
// false when the module has no such resource; *error gets a reason when the module cannot be
// opened at all.
bool read_resource(const std::string& module_path, int id, std::string* data, std::string* error = nullptr);

// Finds raw-data resource `id` in the bytes of a PE executable, without loading it.
bool find_pe_resource(std::string_view image, int id, std::string* data);

}  // namespace resources
