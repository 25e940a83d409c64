/*
 * Compares strings with the system's locale-aware lstrcmpA and lstrcmpiA, copying each view into a
 * terminated std::string first.
 */
#include "platform/collate.h"

#include <windows.h>

#include <string>

namespace platform::collate {

int compare(std::string_view a, std::string_view b) {
  return lstrcmpA(std::string(a).c_str(), std::string(b).c_str());
}

int compare_nocase(std::string_view a, std::string_view b) {
  return lstrcmpiA(std::string(a).c_str(), std::string(b).c_str());
}

}  // namespace platform::collate
