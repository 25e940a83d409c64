// Raw-data resources (type 10) carried by executables: the action catalogue (9001), the
// script of a compiled executable (9002) and embedded package files.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace resources {

inline constexpr int kCatalogue = 9001;
inline constexpr int kScript = 9002;

// Reads raw-data resource `id` of the module at path (empty: the running program). Returns
// false when the module has no such resource; *error gets a reason when the module cannot be
// opened at all (and stays empty otherwise).
bool read_resource(const std::string& module_path, int id, std::string* data, std::string* error = nullptr);

// Writes raw-data resource `id` of the module at path (empty: the running program) unchanged
// into a new file. False, with a reason in *error, when it is missing or cannot be written.
bool save_resource(const std::string& module_path, int id, const std::string& file_path,
                   std::string* error = nullptr);

// Finds raw-data resource `id` (its first language) in the bytes of a 32- or 64-bit PE
// executable or library, without loading it. Every offset is checked against the bytes.
bool find_pe_resource(std::string_view image, int id, std::string* data);

}  // namespace resources
