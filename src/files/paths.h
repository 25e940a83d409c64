// Path texts: separators, parts, roots, wildcards, existence, and the user's special folders.
// Both "\" and "/" separate folders (Windows takes either; native paths use "/").
#pragma once

#include <string>
#include <string_view>

namespace files {

bool is_separator(char c);
bool ends_with_separator(std::string_view path);
bool has_wildcards(std::string_view path);
// folder and name joined by one separator (the system's own when one is added).
std::string join(std::string_view folder, std::string_view name);
// The folder part of a path, with its trailing separator; empty when there is none.
std::string_view folder_part(std::string_view path);
// The last name of a path (after the last separator).
std::string_view name_part(std::string_view path);

// Parts of a path, added in the order drive, folder, base name, extension (with its point).
enum Part : unsigned { kDrive = 1, kFolder = 2, kBase = 4, kExtension = 8 };
// A path naming an existing folder counts as ending with a separator; a path without a drive
// and without a leading "\\" takes the drive of the current directory.
std::string path_parts(std::string_view path, unsigned selector);

// True for the root of a drive ("C:", "C:\"), of a network share ("\\server\share"), and for
// a path made only of separators ("\", "/"): folders that no step may delete.
bool is_root(std::string_view path);

// Whether a file or folder exists; a name with wildcards exists when something matches it.
bool exists(const std::string& path);

// The user's folders: 1 Desktop, 2 Start Menu, 3 Favorites, 4 My Documents, 5 Local
// Application Data; from the shell, else from the user's "Shell Folders" registry values. The
// result ends with a separator; empty when neither knows the folder.
enum class SpecialFolder { kDesktop = 1, kStartMenu, kFavorites, kDocuments, kLocalAppData };
std::string special_folder(SpecialFolder folder);

}  // namespace files
