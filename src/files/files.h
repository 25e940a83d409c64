// File services that several action families share: the search order that turns a bare file
// name into a full path, path cleaning, and the extraction of files that a compiled script
// carries inside itself (embedded package files). Path parts, special folders and existence
// tests are in files/paths.h; listers, counters and folder trees in files/listing.h; CRC-32,
// line counting, comparison and byte search in files/content.h.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace files {

// The longest path a step may name: longer names are refused, never cut (a cut path could
// name another file).
inline constexpr size_t kMaxPath = 259;

// The search order for a bare or relative name: the name itself when it holds a full path,
// the registered application paths, the current folder, the running script's folder, the
// program's folder, the Windows and system folders, the user's desktop, start menu and
// favourites, the PATH, "C:\" ("/" natively) and the system's own search. True with the full
// path in *path when found; false with the name unchanged in *path. Names may hold wildcards.
bool find_file(std::string_view name, std::string_view script_path, std::string* path);

// A path as a step gives it, cleaned: leading tabs, CR and LF dropped, blanks, tabs, CR and LF
// trimmed at both ends, one leading and one trailing quote dropped, doubled backslashes made
// single from the third character on (so a network path keeps its leading "\\").
std::string clean_path(std::string_view path);

// Embedded package files: a compiled script may carry files, which a step names by its
// <embedded_ID_1> .. <embedded_ID_8> numbers. Extraction writes the step's file of the given
// slot (0-7) to a new temporary file and points *path at it; clean-up deletes that copy and
// points *path back at the name it had before. Both do nothing (and return true) for a step
// without a file in that slot. Extraction returns false, with *path unchanged and the reason
// from embedded_error(), when the file cannot be had or written.
enum class Embedded { kExtract = 1, kCleanUp = 2 };
bool embedded_file(int document, int index, std::string* path, Embedded mode, int embedded_slot);
// Why the last extraction on this thread failed.
std::string embedded_error();

}  // namespace files
