// Conversions that let scripts written by older versions run: renamed actions, and option
// words, values and texts that changed meaning or spelling. Used only by the script reader.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "script/step.h"

namespace script::legacy {

// The outcome of renaming an old action name, with what the rename asks of the step besides
// the new name.
struct Renamed {
  std::string name;
  bool changed = false;
  bool depends_on_text = false;      // the step's text decided the new name
  bool sets_options = false;         // the options below replace the step's own
  std::string_view options;
  bool sets_value1 = false;          // value 1 below replaces the step's own
  std::string_view value1;
  std::vector<std::string_view> appends;  // words added to the options once they are read
  bool format_cell = false;          // options, value 3 and value 4 are rearranged
  bool computer_information = false; // the family is 15 whatever the catalogue says
};

// Applies the renames, in order, each to the result of the ones before. text_names_folder is
// asked only for the old "Wait for File/Folder" action.
Renamed rename_action(std::string_view name, const std::function<bool()>& text_names_folder);

// True when the action's name calls for one of the conversions of fields below (the answer
// depends on the name only, so callers may keep it per name).
bool converts_fields_of(std::string_view action);
// The option, value and text conversions of a step whose fields have all been read; by_name
// is converts_fields_of(step.action).
void convert_fields(Document& doc, Step& step, bool by_name);

// "{step_actionN}" becomes "{step[N].action}" in the text and the failure target.
void rewrite_step_references(Document& doc, Step& step);

}  // namespace script::legacy
