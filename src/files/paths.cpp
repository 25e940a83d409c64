/*
 * Works on path texts in which either "\" or "/" separates names. Some helpers look only at the
 * text; others also ask the file system, the current directory, the shell or the registry.
 * path_parts and is_root build on folder_part, name_part and the root test below. exists builds on
 * has_wildcards and the same splits. special_folder stands alone, trying the shell before the
 * registry.
 */
#include "files/paths.h"

#include <vector>

#include "base/str.h"
#include "platform/fs.h"
#include "platform/shell.h"
#include "platform/sysinfo.h"
#include "store/registry.h"

namespace files {

bool is_separator(char c) { return c == '\\' || c == '/'; }

bool ends_with_separator(std::string_view path) { return !path.empty() && is_separator(path.back()); }

bool has_wildcards(std::string_view path) { return path.find_first_of("*?") != std::string_view::npos; }

std::string join(std::string_view folder, std::string_view name) {
  std::string out(folder);
  // A separator is added only between a non-empty folder and the name, so join("", "a") gives "a"
  // and join("C:\", "a") gives "C:\a" with no doubled separator.
  if (!out.empty() && !ends_with_separator(out)) out.push_back(platform::fs::separator());
  out.append(name);
  return out;
}

std::string_view folder_part(std::string_view path) {
  size_t cut = path.find_last_of("\\/");
  // The folder keeps its trailing separator (cut + 1): "C:\dir\f.txt" gives "C:\dir\"; a bare name
  // gives an empty view.
  return cut == std::string_view::npos ? std::string_view() : path.substr(0, cut + 1);
}

std::string_view name_part(std::string_view path) {
  size_t cut = path.find_last_of("\\/");
  // A path that ends with a separator gives an empty name.
  return cut == std::string_view::npos ? path : path.substr(cut + 1);
}

std::string path_parts(std::string_view path, unsigned selector) {
  std::string whole(path);
  // Marking an existing folder this way makes its whole text the folder part below, so its base
  // and extension come out empty.
  if (!whole.empty() && !ends_with_separator(whole) && platform::fs::is_directory(whole))
    whole.push_back(platform::fs::separator());
  std::string_view rest = whole;
  std::string here;
  std::string_view drive;
  if (rest.size() >= 2 && rest[1] == ':') {
    drive = rest.substr(0, 2);
    rest.remove_prefix(2);
  } else if (!str::contains(whole, "\\\\")) {
    here = platform::sysinfo::current_directory();
    // here owns the text that drive views, so it has to live until the appends below are done.
    if (here.size() >= 2 && here[1] == ':') drive = std::string_view(here).substr(0, 2);
  }
  std::string_view folder = folder_part(rest);
  std::string_view name = name_part(rest);
  // Example: "C:\dir\file.tar.gz" gives drive "C:", folder "\dir\", base "file.tar" and extension
  // ".gz"; a name without a point has no extension.
  size_t dot = name.rfind('.');
  std::string_view base = dot == std::string_view::npos ? name : name.substr(0, dot);
  std::string_view extension = dot == std::string_view::npos ? std::string_view() : name.substr(dot);
  std::string out;
  if (selector & kDrive) out.append(drive);
  if (selector & kFolder) out.append(folder);
  if (selector & kBase) out.append(base);
  if (selector & kExtension) out.append(extension);
  return out;
}

namespace {

// Without a trailing separator ("C:\" stays "C:\", "/" stays "/").
bool only_separators(std::string_view path) {
  return !path.empty() && path.find_first_not_of("\\/") == std::string_view::npos;
}

bool names_a_root(std::string_view p) {
  if (p.empty()) return false;
  if (only_separators(p)) return true;
  // "C:\" and "C:/" match here; a bare "C:" does not, because only_separators is false on empty
  // text, hence the next test.
  if (p.size() >= 2 && p[1] == ':' && only_separators(p.substr(2))) return true;
  if (p.size() == 2 && p[1] == ':') return true;
  if (p.size() >= 2 && is_separator(p[0]) && is_separator(p[1])) {
    // "\\server" or "\\server\share", with or without trailing separators.
    int names = 0;
    size_t at = 2;
    // Counts the non-empty names after the leading pair: "\\server\share\" gives 2 and is a root,
    // "\\server\share\dir" gives 3 and is not; doubled separators add no name.
    while (at < p.size()) {
      size_t end = p.find_first_of("\\/", at);
      if (end == std::string_view::npos) end = p.size();
      if (end > at) ++names;
      at = end + 1;
    }
    return names <= 2;
  }
  return false;
}

}  // namespace

bool is_root(std::string_view path) {
  // Blanks around the text are ignored.
  path = str::trim(path);
  if (names_a_root(path)) return true;
  // "C:\.." or "/tmp/.." reach a root too.
  std::string full = platform::fs::full_path(std::string(path));
  // An empty full path counts as no root.
  return !full.empty() && names_a_root(full);
}

bool exists(const std::string& path) {
  if (path.empty()) return false;
  if (!has_wildcards(path)) return platform::fs::exists(path);
  std::string_view folder = folder_part(path);
  // Wildcards are matched only in the last name; a pattern in the folder part gives false without
  // searching.
  if (has_wildcards(folder)) return false;
  std::vector<platform::fs::FolderEntry> entries;
  // A successful search is not enough on its own: an empty result means nothing matched.
  return platform::fs::find_entries(std::string(folder), name_part(path), &entries) && !entries.empty();
}

std::string special_folder(SpecialFolder folder) {
  using platform::shell::Folder;
  struct Kind {
    Folder shell;
    const char* registry_name;
  };
  static constexpr Kind kKinds[] = {
      {Folder::kDesktop, "Desktop"},     {Folder::kStartMenu, "Start Menu"}, {Folder::kFavorites, "Favorites"},
      {Folder::kDocuments, "Personal"},  {Folder::kAppData, "Local AppData"},
  };
  // The enum starts at 1, so kDesktop maps to kKinds[0]; values outside 1..5 give an empty text.
  int n = int(folder) - 1;
  if (n < 0 || n >= int(std::size(kKinds))) return {};
  std::string path = platform::shell::special_folder(kKinds[n].shell);
  // The fallback is the value under the user's "Shell Folders" key named by registry_name, used
  // only when the shell gives nothing.
  if (path.empty()) {
    path = registry::read_text(
        std::string("HKEY_CURRENT_USER\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders\\") +
        kKinds[n].registry_name);
  }
  if (path.empty()) return {};
  if (!ends_with_separator(path)) path.push_back(platform::fs::separator());
  return path;
}

}  // namespace files
