// What the desktop shell keeps about files: the user's special folders, version resources of
// programs, the programs that open a kind of file, shortcut files and network drives.
// Elsewhere than on Windows only the special folders have a counterpart; supported() tells
// which of the rest the system has, with a reason for the user when it has not.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace platform::shell {

enum class Feature { kAssociations, kShortcuts, kDriveMapping, kVersionResources };
// True when this system has the feature; else false with "… is not available on this platform".
bool supported(Feature feature, std::string* error);

// The user's folders, numbered as the shell numbers them.
enum class Folder : int { kDocuments = 5, kFavorites = 6, kStartMenu = 11, kDesktop = 16, kAppData = 26 };
// The folder's path without a trailing separator; empty when the system has none.
std::string special_folder(Folder folder);

// The four numbers of a program's fixed version (major, minor, build, revision).
struct Version {
  uint16_t part[4] = {};
};
// False (with a reason) when the file carries no version resource.
bool file_version(const std::string& path, Version* version, std::string* error);
// A text of the version resource by its name ("CompanyName", "FileDescription" ...) in the
// first language the resource lists; empty when there is none. False only when the file
// carries no version resource at all.
bool version_string(const std::string& path, std::string_view name, std::string* value, std::string* error);

// The program the system would start for a document (FindExecutableA, with the given default
// folder). False with the reason when it knows none.
bool find_executable(const std::string& file, const std::string& folder, std::string* program,
                     std::string* error);
// Tells the shell that the file associations changed.
void announce_association_change();

enum class Show { kNormal, kMaximized, kMinimizedNoActivate };
struct Shortcut {
  std::string target;
  std::string description;
  std::string folder;     // the working folder
  std::string arguments;
  Show show = Show::kNormal;
};
// Writes a shortcut file (a shell link) at link_path; false with the reason when it cannot.
bool create_shortcut(const std::string& link_path, const Shortcut& shortcut, std::string* error);

// Connects a local device name ("H:") to a network share, remembered for later sessions. The
// system's result code goes to *result (0: connected). False when the call cannot be made.
bool connect_drive(const std::string& local, const std::string& remote, uint32_t* result, std::string* error);
// The system's dialog for connecting a network drive, owned by the window given; its result
// code goes to *result (0: connected). False when the call cannot be made.
bool connect_drive_dialog(uintptr_t owner, uint32_t* result, std::string* error);

}  // namespace platform::shell
