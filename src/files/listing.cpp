#include "files/listing.h"

#include <vector>

#include "files/files.h"
#include "files/paths.h"
#include "platform/fs.h"

namespace files {

namespace {

namespace fs = platform::fs;

// A path split into the folder to list and the pattern to match there.
struct Listing {
  std::string folder;  // with its trailing separator, or empty for the current folder
  std::string pattern;
};

Listing listing_of(const std::string& path) {
  if (path.empty()) return {"", "*.*"};
  if (ends_with_separator(path)) return {path, "*.*"};
  if (!has_wildcards(path) && fs::is_directory(path)) return {join(path, ""), "*.*"};
  return {std::string(folder_part(path)), std::string(name_part(path))};
}

std::string with_separator(const std::string& folder) { return folder.empty() ? folder : join(folder, ""); }

// Visits the entries of one folder that match the pattern and, when recursive, of every
// subfolder below it; visit(folder, entry).
template <typename Visit>
void walk(const std::string& folder, const std::string& pattern, bool recursive, Visit&& visit) {
  std::vector<fs::FolderEntry> entries;
  if (fs::find_entries(folder, pattern, &entries))
    for (const fs::FolderEntry& e : entries) visit(folder, e);
  if (!recursive) return;
  std::vector<fs::FolderEntry> all;
  if (!fs::find_entries(folder, "*.*", &all)) return;
  for (const fs::FolderEntry& e : all)
    if (e.folder && !e.link) walk(with_separator(folder + e.name), pattern, true, visit);
}

}  // namespace

uint64_t list_entries(const std::string& path, EntryKind kind, bool recursive, char separator,
                      size_t capacity, std::string* list) {
  Listing l = listing_of(path);
  uint64_t count = 0;
  walk(l.folder, l.pattern, recursive, [&](const std::string& folder, const fs::FolderEntry& e) {
    if (e.folder != (kind == EntryKind::kFolders)) return;
    ++count;
    if (list->size() + folder.size() + e.name.size() + 1 > capacity) return;
    list->append(folder).append(e.name).push_back(separator);
  });
  return count;
}

Counts count_entries(const std::string& path, bool recursive) {
  Listing l = listing_of(path);
  Counts counts;
  walk(l.folder, l.pattern, recursive, [&](const std::string&, const fs::FolderEntry& e) {
    ++(e.folder ? counts.folders : counts.files);
  });
  return counts;
}

uint64_t delete_files(const std::string& path) {
  if (!has_wildcards(path) && !ends_with_separator(path)) {
    if (fs::is_directory(path)) return 0;
    return fs::remove_file(path) ? 1 : 0;
  }
  Listing l = listing_of(path);
  std::vector<fs::FolderEntry> entries;
  if (!fs::find_entries(l.folder, l.pattern, &entries)) return 0;
  uint64_t deleted = 0;
  for (const fs::FolderEntry& e : entries) {
    if (e.folder) continue;
    std::string file = l.folder + e.name;
    fs::make_writable(file);
    if (!fs::remove_file(file)) return 0;
    ++deleted;
  }
  return deleted;
}

bool create_folder(const std::string& folder) {
  if (folder.size() > kMaxPath) return false;
  return fs::create_folders(folder);
}

namespace {

// Links to folders are followed when copying (the copy holds what they show); a link that
// leads back up the tree would never end, so the depth is bounded.
constexpr int kMaxCopyDepth = 100;

bool copy_tree(const std::string& source, const std::string& destination, int depth, std::string* error) {
  if (depth > kMaxCopyDepth) {
    *error = "The folder tree is too deep to copy (a link may lead back into it): " + source;
    return false;
  }
  std::vector<fs::FolderEntry> entries;
  if (!fs::find_entries(source, "*.*", &entries)) {
    *error = fs::last_error_text();
    return false;
  }
  for (const fs::FolderEntry& e : entries) {
    std::string from = join(source, e.name), to = join(destination, e.name);
    if (e.folder) {
      if (!fs::create_folders(to)) {
        *error = fs::last_error_text();
        return false;
      }
      if (!copy_tree(from, to, depth + 1, error)) return false;
    } else if (!fs::copy_file(from, to, error)) {
      return false;
    }
  }
  return true;
}

}  // namespace

bool copy_folder_contents(const std::string& source, const std::string& destination, std::string* error) {
  return copy_tree(source, destination, 0, error);
}

bool delete_folder_tree(const std::string& folder, std::string* error) {
  std::vector<fs::FolderEntry> entries;
  if (!fs::find_entries(folder, "*.*", &entries)) {
    *error = fs::last_error_text();
    return false;
  }
  for (const fs::FolderEntry& e : entries) {
    std::string path = join(folder, e.name);
    if (e.folder && !e.link) {
      if (!delete_folder_tree(path, error)) return false;
      continue;
    }
    // A link to a folder is removed as the folder entry it is (Windows: a junction).
    bool removed = (e.folder && fs::remove_folder(path)) || fs::remove_file(path) ||
                   (fs::make_writable(path) && fs::remove_file(path));
    if (!removed) {
      *error = fs::last_error_text();
      return false;
    }
  }
  if (fs::remove_folder(folder)) return true;
  *error = fs::last_error_text();
  return false;
}

}  // namespace files
