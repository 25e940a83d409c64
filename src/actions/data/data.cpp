// The data family: routes each step by its action name to the databases, the registry and
// INI actions, or the text, date and number functions.
#include "actions/data/data.h"

#include "base/str.h"
#include "engine/families.h"
#include "script/documents.h"

namespace family {

int run_data(int slot, int index, int on_ui) {
  const script::Step* step = script::step_at(slot, index);
  if (!step) return 0;
  std::string_view name = step->action;
  if (str::icontains(name, "SQL") || str::icontains(name, "Get Columns") ||
      str::icontains(name, "Get Tables") || str::icontains(name, "Data Sources") ||
      str::icontains(name, "Data Administrator"))
    return data::run_database_action(slot, index, on_ui);
  if (str::icontains(name, "Registry")) return data::run_registry_action(slot, index, on_ui);
  if (str::icontains(name, " INI")) return data::run_ini_action(slot, index, on_ui);
  return data::run_text_function(slot, index, on_ui);
}

}  // namespace family
