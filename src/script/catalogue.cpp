#include "script/catalogue.h"

#include <string>

#include "base/str.h"

namespace catalogue {

bool lookup_action(std::string_view name, Entry* entry, std::string*) {
  *entry = Entry{};
  for (size_t i = 0; i < kActionCount; ++i) {
    if (!str::iequals(kActions[i].name, name)) continue;
    entry->family = kActions[i].family;
    entry->icon = kActions[i].icon;
    entry->kind = kActions[i].kind;
    entry->has_output = kActions[i].has_output;
    entry->has_failure_mode = kActions[i].has_failure_mode;
    return true;
  }
  return false;
}

void load_catalogue(std::string_view) {}
void unload_catalogue() {}

}  // namespace catalogue
