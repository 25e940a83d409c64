// File services that several action families share: the search order that turns a bare file
// name into a full path, path cleaning and parts, and the extraction of files that a compiled
// script carries inside itself (embedded package files).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace files {

// The search order for a bare or relative name: the name itself when it holds a full path,
// the registered application paths, the current folder, the running script's folder, the
// program's folder, the Windows and system folders, the user's desktop, start menu and
// favourites, the PATH, "C:\" and the system's own search. True with the full path in *path
// when found; false with the name unchanged in *path.
bool find_file(std::string_view name, std::string_view script_path, std::string* path);

// A path as a step gives it, cleaned: leading tabs, CR and LF dropped, blanks, tabs, CR and LF
// trimmed at both ends, doubled backslashes made single from the third character on, one
// leading and one trailing quote dropped.
std::string clean_path(std::string_view path);

// Embedded package files: a compiled script may carry up to eight files, which a step names
// by its <embedded_ID_n> numbers. Extraction writes the step's file of the given slot (0-7)
// to a temporary file and points *path at it; clean-up removes that copy and restores *path.
// Both do nothing (and return true) for a step without a file in that slot.
enum class Embedded { kExtract = 1, kCleanUp = 2 };
bool embedded_file(int document, int index, std::string* path, Embedded mode, int embedded_slot);

}  // namespace files
