// The file search order and path cleaning.
#include "files/files.h"

#include <vector>

#include "base/str.h"
#include "files/paths.h"
#include "platform/environment.h"
#include "platform/fs.h"
#include "platform/sysinfo.h"
#include "store/registry.h"

namespace files {

namespace {

// find_file returns true at once for a name of 260 characters or more, with the name as given and
// no folder tried.
constexpr size_t kLongName = 260;  // a name this long is taken as it stands

// Reads name.front() unguarded, so the name must be non-empty; find_file returns false on an empty
// name before calling this.
bool names_a_full_path(std::string_view name) {
  return str::contains(name, ":\\") || str::contains(name, ":/") || str::contains(name, "\\\\") ||
         is_separator(name.front());
}

// The folder that "App Paths" registers for a program, when it exists.
std::string registered_folder(std::string_view name) {
  std::string folder = registry::read_text(
      "HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\" + std::string(name) + "\\Path");
  // Keeps only the text before the first ';': "C:\A;C:\B" becomes "C:\A". With no ';', find gives
  // npos and min keeps the whole text.
  folder.resize(std::min(folder.size(), folder.find(';')));
  if (folder.empty() || !platform::fs::is_directory(folder)) return {};
  return folder;
}

bool names_the_browser(std::string_view name) {
  return str::icontains(name, "IEXPLORE.EXE") || str::icontains(name, "Internet Explore") || str::iequals(name, "IE");
}

// The folders tried one after another for a relative name.
std::vector<std::string> search_folders(std::string_view name, std::string_view script_path) {
  // The order is the search order, because find_file takes the first folder where the joined name
  // exists.
  std::vector<std::string> folders = {
      platform::sysinfo::current_directory(),
      std::string(str::folder_of(script_path)),
      std::string(str::folder_of(platform::fs::executable_path())),
      platform::sysinfo::windows_folder(),
      platform::sysinfo::system_folder(),
  };
  if (names_the_browser(name)) {
    std::string programs;
    // The browser's folder is added only when PROGRAMFILES is set.
    if (platform::environment::get_variable("PROGRAMFILES", &programs)) folders.push_back(join(programs, "Internet Explorer"));
  }
  for (SpecialFolder f : {SpecialFolder::kDesktop, SpecialFolder::kStartMenu, SpecialFolder::kFavorites})
    folders.push_back(special_folder(f));
  for (std::string& folder : platform::fs::path_folders()) folders.push_back(std::move(folder));
  folders.push_back(platform::fs::last_resort_folder());
  return folders;
}

}  // namespace

bool find_file(std::string_view name, std::string_view script_path, std::string* path) {
  *path = std::string(name);
  if (name.empty()) return false;
  if (name.size() >= kLongName) return true;
  // A full path that does not exist is not final; it goes on through the registered folder and the
  // search folders.
  if (names_a_full_path(name) && exists(*path)) return true;
  if (std::string folder = registered_folder(name); !folder.empty()) {
    *path = join(folder, name);
    return true;
  }
  for (const std::string& folder : search_folders(name, script_path)) {
    // A folder can be empty, for example when the script path has no folder part; such entries are
    // skipped.
    if (folder.empty()) continue;
    std::string candidate = join(folder, name);
    if (!exists(candidate)) continue;
    *path = std::move(candidate);
    return true;
  }
  if (std::string found = platform::fs::search_path(std::string(name)); !found.empty()) {
    *path = std::move(found);
    return true;
  }
  return false;
}

std::string clean_path(std::string_view path) {
  // Only tabs, CR and LF are passed here; leading blanks are left for trim.
  size_t start = path.find_first_not_of("\t\r\n");
  if (start == std::string_view::npos) return {};
  path = str::trim(path.substr(start));
  if (!path.empty() && (path.front() == '"' || path.front() == '\'')) path.remove_prefix(1);
  if (!path.empty() && (path.back() == '"' || path.back() == '\'')) path.remove_suffix(1);
  // The first two characters are copied as they are. The loop then drops any backslash that
  // follows one already written, so "C:\\\\dir" becomes "C:\dir".
  std::string out(path.substr(0, 2));
  for (size_t i = 2; i < path.size(); ++i) {
    if (path[i] == '\\' && out.back() == '\\' && out.size() > 2) continue;
    out.push_back(path[i]);
  }
  return out;
}

}  // namespace files
