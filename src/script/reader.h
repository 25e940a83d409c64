// The script reader: turns script text into step records of a document.
#pragma once

#include <string>
#include <string_view>

namespace script {

// Reads the steps of a script text into the document in slot, inserting them at position
// insert_at (clamped to the table's size). Returns the number of steps read. The caller keeps
// the text; the reader works on its own copy.
int read_script(std::string_view text, int slot, int insert_at);

// True when the text looks like a script: it contains "<action", "<Zelko" or "<OrlenDesk"
// (case-insensitive).
bool looks_like_script(std::string_view text);

// The name and family an action name gets when a script is read: old names renamed, the
// catalogue looked up, the family overrides applied. The family is 0 for a name the program
// does not know. An old name whose new name depends on the step's text takes the first choice.
struct ActionName {
  std::string name;
  int family = 0;
};
ActionName resolve_action_name(std::string_view name);

// Old scripts name some actions by what their text points at (a folder or a file). To tell
// which, the reader expands the step's text with the expansion the program installs at
// start-up; without one the text is taken as it stands.
using TextExpander = std::string (*)(std::string_view text, int slot, int index);
void set_text_expander(TextExpander expander);

}  // namespace script
