// Folders and what the shell keeps about files: Set File Association, Set Current Directory,
// Create Folder, Copy Folder, Move/Rename Folder, Delete Folder, Create Shortcut, Map Drive
// Prompt and Map Drive.
#include "actions/files/common.h"
#include "base/str.h"
#include "files/files.h"
#include "files/listing.h"
#include "files/paths.h"
#include "platform/fs.h"
#include "platform/process.h"
#include "platform/shell.h"
#include "platform/sysinfo.h"
#include "run/run.h"
#include "store/registry.h"

namespace actions::files {

namespace fs = platform::fs;
namespace shell = platform::shell;
using engine::StepCall;

namespace {

std::string without_trailing_separator(std::string path) {
  while (path.size() > 1 && ::files::ends_with_separator(path) && !::files::is_root(path)) path.pop_back();
  return path;
}

// True when inner is folder itself or lies below it (both made full paths).
bool inside(const std::string& inner, const std::string& folder) {
  std::string a = fs::full_path(inner), b = fs::full_path(folder);
  if (a.empty() || b.empty()) return false;
  if (!::files::ends_with_separator(b)) b.push_back(fs::separator());
  if (!::files::ends_with_separator(a)) a.push_back(fs::separator());
  // Windows compares names without regard to case; a native name differing in case is
  // another folder, and taking it for the same only refuses a copy.
  return str::istarts_with(a, b);
}

// Deletes a folder with what it holds; refuses the roots of drives and shares. After a move's
// copy (copied_to names its destination) a folder that cannot be deleted is said to be both
// places.
int delete_whole_folder(const StepCall& call, const std::string& given, std::string_view copied_to = {}) {
  const std::string folder = without_trailing_separator(given);
  if (::files::is_root(given) || ::files::is_root(folder))
    return call.fail(str::cat({"Unable to delete the root folder '", given, "'!"}));
  if (!fs::is_directory(folder)) return call.fail(str::cat({"'", folder, "' is not a folder"}));
  if (fs::remove_folder(folder)) return run::kSuccess;
  std::string why;
  if (::files::delete_folder_tree(folder, &why)) return run::kSuccess;
  if (!copied_to.empty())
    return call.fail(str::cat({"Copied '", folder, "' to '", copied_to, "' but could not delete it: ", why}));
  return call.fail(str::cat({"Unable to delete the folder '", folder, "': ", why}));
}

bool write_text(std::string_view path, std::string_view text) { return registry::write(path, registry::kSz, text) != 0; }

}  // namespace

int set_file_association(const StepCall& call) {
  std::string error;
  if (!shell::supported(shell::Feature::kAssociations, &error)) return call.fail(error);
  Prepared p;
  if (!prepare(call, &p)) return run::kFailure;
  std::string extension = call.value(2);
  if (extension.empty() || extension[0] != '.') extension = "." + extension;
  const std::string description(call.step.text);  // as typed
  const int32_t icon = std::max<int32_t>(str::leading_number(call.value(3)), 0);
  const std::string program = p.file;
  for (const char* old : {"HKEY_LOCAL_MACHINE\\SOFTWARE\\Classes\\Zelko.Document\\shell\\Run Hidden\\command",
                          "HKEY_LOCAL_MACHINE\\SOFTWARE\\Classes\\Zelko.Document\\shell\\Run Hidden\\command\\",
                          "HKEY_LOCAL_MACHINE\\SOFTWARE\\Classes\\Zelko.Document\\shell\\Run Hidden",
                          "HKEY_LOCAL_MACHINE\\SOFTWARE\\Classes\\Zelko.Document\\shell\\Run Hidden\\"})
    registry::remove(old);
  const std::string kind = "HKEY_CLASSES_ROOT\\" + description + " File\\";
  const bool ok = write_text("HKEY_CLASSES_ROOT\\" + extension + "\\", description + " File") &&
                  write_text("HKEY_CLASSES_ROOT\\" + extension + "\\ShellNew\\NULLFile", "") &&
                  write_text(kind, description + " File") &&
                  write_text(kind + "DefaultIcon\\", str::cat({"\"", program, "\",", str::num(icon)})) &&
                  write_text(kind + "shell\\Open\\", "&Open") &&
                  write_text(kind + "shell\\Open\\command\\", str::cat({"\"", program, "\" \"%1\""}));
  shell::announce_association_change();
  if (ok) return run::kSuccess;
  return call.fail(str::cat({"Unable to register the extension '", extension, "': ", registry::last_error_text()}));
}

int set_current_directory(const StepCall& call) {
  Prepared p;
  if (!prepare(call, &p)) return run::kFailure;
  if (fs::set_current_directory(p.file)) return run::kSuccess;
  return fail_system(call, str::cat({"'", p.file, "': "}));
}

int create_folder(const StepCall& call) {
  Prepared p;
  if (!prepare(call, &p)) return run::kFailure;
  if (p.file.empty()) return call.fail("No folder given");
  if (::files::create_folder(p.file)) return run::kSuccess;
  return fail_system(call, str::cat({"Unable to create the folder '", p.file, "': "}));
}

int copy_move_folder(const StepCall& call) {
  Prepared p;
  std::string destination;
  if (!prepare(call, &p) || !ready_path(call, call.text(), &destination, false)) return run::kFailure;
  const std::string source = without_trailing_separator(p.file);
  destination = without_trailing_separator(destination);
  if (!fs::is_directory(source)) return call.fail(str::cat({"'", source, "' is not a folder"}));
  if (destination.empty()) return call.fail("No destination given");
  if (inside(destination, source))
    return call.fail(str::cat({"Unable to put the folder '", source, "' inside itself ('", destination, "')"}));
  const bool move = call.named("Move");
  // A folder that can simply take its new name keeps everything as it was.
  const bool existed = fs::exists(destination);
  if (move && !existed && fs::move(source, destination)) return run::kSuccess;
  if (!::files::create_folder(destination))
    return fail_system(call, str::cat({"Unable to create the folder '", destination, "': "}));
  std::string why;
  if (::files::copy_folder_contents(source, destination, &why))
    return move ? delete_whole_folder(call, source, destination) : run::kSuccess;
  // A folder this step made goes again with the part of the copy it holds; files copied into
  // a folder that was there stay, and the error says so.
  std::string left;
  if (existed || !::files::delete_folder_tree(destination, &left))
    left = str::cat({"; what was copied is left in '", destination, "'"});
  return call.fail(str::cat({"Unable to copy '", source, "' to '", destination, "': ", why,
                             move ? " (the source was kept)" : "", left}));
}

int delete_folder(const StepCall& call) {
  // A root as written is refused before the search order could turn it into a folder ("C:"
  // is the current folder of drive C to the system).
  const std::string given = ::files::clean_path(call.value(1));
  if (::files::is_root(given)) return call.fail(str::cat({"Unable to delete the root folder '", given, "'!"}));
  Prepared p;
  if (!prepare(call, &p)) return run::kFailure;
  if (p.file.empty()) return call.fail("No folder given");
  return delete_whole_folder(call, p.file);
}

int create_shortcut(const StepCall& call) {
  std::string error;
  if (!shell::supported(shell::Feature::kShortcuts, &error)) return call.fail(error);
  Prepared p;
  std::string name;
  if (!prepare(call, &p) || !ready_path(call, call.value(2), &name, false)) return run::kFailure;
  std::string folder;
  if (call.has("Desktop") || call.has("Start")) {
    bool desktop = call.has("Desktop");
    folder = ::files::special_folder(desktop ? ::files::SpecialFolder::kDesktop : ::files::SpecialFolder::kStartMenu);
    if (folder.empty())
      return call.fail(str::cat({"The ", desktop ? "Desktop" : "Start Menu", " folder could not be found"}));
  }
  if (name.empty()) name = ::files::path_parts(p.file, ::files::kBase);
  if (folder.empty() && name.find_first_of("\\/") == std::string::npos) {
    folder = ::files::special_folder(::files::SpecialFolder::kDesktop);
    if (folder.empty()) return call.fail("The Desktop folder could not be found");
  }
  std::string link = folder + name;
  if (!str::icontains(link, ".lnk")) link += ".lnk";
  if (link.size() > ::files::kMaxPath) return call.fail(str::cat({"The path is too long: '", str::cut(link, 80), "...'"}));
  shell::Shortcut s;
  s.target = p.file;
  s.description = call.value(3);
  s.folder = call.value(4);
  s.arguments = call.value(5);
  const std::string window = call.value(6);
  if (str::icontains(window, "Max")) s.show = shell::Show::kMaximized;
  else if (str::icontains(window, "Min")) s.show = shell::Show::kMinimizedNoActivate;
  if (shell::create_shortcut(link, s, &error)) return run::kSuccess;
  return call.fail(str::cat({"Unable to create the shortcut '", link, "': ", error}));
}

int map_drive_prompt(const StepCall& call) {
  std::string error;
  if (!shell::supported(shell::Feature::kDriveMapping, &error)) return call.fail(error);
  uint32_t result = 1;
  if (shell::connect_drive_dialog(platform::sysinfo::foreground_window(), &result, &error) && result == 0)
    return run::kSuccess;
  return call.fail("Unable to show map prompt");
}

int map_drive(const StepCall& call) {
  std::string error;
  if (!shell::supported(shell::Feature::kDriveMapping, &error)) return call.fail(error);
  const std::string local = call.text();
  const std::string share = call.value(1);  // as given: a share is no file to look for
  uint32_t result = 1;
  if (shell::connect_drive(local, share, &result, &error) && result == 0) return run::kSuccess;
  std::string found;
  if (!::files::find_file(share, script_path(call), &found))
    return call.fail(str::cat({"The share name \"", share, "\" could not be found"}));
  const std::string command = str::cat({"net use ", local, " \"", share, "\""});
  if (platform::process::start_program(command, &error)) return run::kSuccess;
  if (platform::process::start_program("CMD.EXE /C " + command, &error)) return run::kSuccess;
  return call.fail(str::cat({"Unable to run '", command, "': ", error}));
}

}  // namespace actions::files
