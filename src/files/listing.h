// Folder contents: the lister and counter of files and folders, the deletion of the files a
// name or pattern stands for, and whole folder trees (create, copy, delete).
#pragma once

#include <cstdint>
#include <string>

namespace files {

enum class EntryKind { kFiles, kFolders };

// Lists the files (or folders) that a path names: a folder stands for "<folder>\*.*", else the
// last name is a pattern in its folder. Each entry is appended to *list as folder + name +
// separator while the list stays within capacity bytes (later entries are counted only).
// With recursive, every subfolder (symbolic links and junctions excepted) is listed the same
// way with the same pattern. Returns the number of entries.
uint64_t list_entries(const std::string& path, EntryKind kind, bool recursive, char separator,
                      size_t capacity, std::string* list);

struct Counts {
  uint64_t files = 0;
  uint64_t folders = 0;
};
// Counts the entries a path names (as list_entries reads it), files and folders apart.
Counts count_entries(const std::string& path, bool recursive);

// Deletes what a name stands for: a file by its name; with wildcards, or a folder written with
// a trailing separator, every matching file of that folder (read-only ones too; subfolders are
// not entered), stopping at the first that cannot be deleted. Returns the number deleted
// (1 for a single file, 0 when nothing was deleted).
uint64_t delete_files(const std::string& path);

// Creates a folder and its missing parents; true when it exists afterwards. Paths longer than
// kMaxPath are refused.
bool create_folder(const std::string& folder);
// Copies everything inside source (files and subfolders) into destination, which must exist;
// existing files there are replaced. False with the reason at the first failure.
bool copy_folder_contents(const std::string& source, const std::string& destination, std::string* error);
// Deletes a folder with everything in it (read-only files too; symbolic links and junctions are
// removed, not followed). False with the reason at the first failure.
bool delete_folder_tree(const std::string& folder, std::string* error);

}  // namespace files
