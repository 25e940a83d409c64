// The native build has no desktop shell: only the user's folders have a counterpart (the
// folders desktops keep under the home folder).
#include "platform/shell.h"

#include <cstdlib>

namespace platform::shell {

namespace {

// An unset variable gives an empty string, so unset and empty are treated alike by the callers
// below.
std::string env(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

// Without HOME the result is empty, rather than a path such as "/Desktop" at the filesystem root.
std::string under_home(const char* rest) {
  std::string home = env("HOME");
  return home.empty() ? std::string() : home + rest;
}

// Builds the message from the caller's subject: "Shortcuts are" gives "Shortcuts are not available
// on this platform". The error pointer may be null.
bool unavailable(std::string_view what, std::string* error) {
  if (error) *error = std::string(what) + " not available on this platform";
  return false;
}

}  // namespace

// Every listed feature is refused, so this returns false in each case, and the functions below use
// it to fill their error.
bool supported(Feature feature, std::string* error) {
  switch (feature) {
    case Feature::kAssociations: return unavailable("File associations are", error);
    case Feature::kShortcuts: return unavailable("Shortcuts are", error);
    case Feature::kDriveMapping: return unavailable("Network drive mapping is", error);
    case Feature::kVersionResources: return unavailable("Version resources are", error);
  }
  // Reached only for a value outside the enumerators, and then no error text is set.
  return false;
}

std::string special_folder(Folder folder) {
  switch (folder) {
    case Folder::kDesktop: return under_home("/Desktop");
    case Folder::kStartMenu: return under_home("/.local/share/applications");
    case Folder::kDocuments: return under_home("/Documents");
    case Folder::kAppData: {
      std::string data = env("XDG_DATA_HOME");
      // XDG_DATA_HOME, when set and non-empty, wins over the home-based default.
      return data.empty() ? under_home("/.local/share") : data;
    }
    // Favorites have no counterpart here and come back empty.
    case Folder::kFavorites: return {};
  }
  return {};
}

bool file_version(const std::string&, Version*, std::string* error) {
  return supported(Feature::kVersionResources, error);
}

bool version_string(const std::string&, std::string_view, std::string* value, std::string* error) {
  // The out value is cleared before the refusal, so callers never see stale text; value must not
  // be null.
  value->clear();
  return supported(Feature::kVersionResources, error);
}

bool find_executable(const std::string&, const std::string&, std::string* program, std::string* error) {
  program->clear();
  return supported(Feature::kAssociations, error);
}

void announce_association_change() {}

bool create_shortcut(const std::string&, const Shortcut&, std::string* error) {
  return supported(Feature::kShortcuts, error);
}

// The result is zeroed before the refusal and must point at writable storage.
bool connect_drive(const std::string&, const std::string&, uint32_t* result, std::string* error) {
  *result = 0;
  return supported(Feature::kDriveMapping, error);
}

bool connect_drive_dialog(uintptr_t, uint32_t* result, std::string* error) {
  *result = 0;
  return supported(Feature::kDriveMapping, error);
}

}  // namespace platform::shell
