// The shared file services. The search order here is the short one (the name as it stands,
// then the script's folder); the file family completes it.
#include "files/files.h"

#include "base/str.h"
#include "platform/fs.h"

namespace files {

bool find_file(std::string_view name, std::string_view script_path, std::string* path) {
  *path = std::string(name);
  if (name.empty()) return false;
  if (platform::fs::exists(*path)) return true;
  std::string_view folder = str::folder_of(script_path);
  if (folder.empty()) return false;
  std::string candidate = std::string(folder) + platform::fs::separator() + std::string(name);
  if (!platform::fs::exists(candidate)) return false;
  *path = candidate;
  return true;
}

std::string clean_path(std::string_view path) {
  size_t start = path.find_first_not_of("\t\r\n");
  if (start == std::string_view::npos) return {};
  path = str::trim(path.substr(start));
  std::string out(path.substr(0, 2));
  for (size_t i = 2; i < path.size(); ++i) {
    if (path[i] == '\\' && !out.empty() && out.back() == '\\' && out.size() >= 2) continue;
    out.push_back(path[i]);
  }
  if (!out.empty() && (out.front() == '"' || out.front() == '\'')) out.erase(0, 1);
  if (!out.empty() && (out.back() == '"' || out.back() == '\'')) out.pop_back();
  return out;
}

bool embedded_file(int, int, std::string*, Embedded, int) { return true; }

}  // namespace files
