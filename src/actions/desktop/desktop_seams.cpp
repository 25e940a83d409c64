// Placeholders until the keyboard and process parts land.
#include "actions/desktop/desktop.h"

namespace desktop {

int key_code_from_token(std::string_view) { return 0; }
std::vector<ProcessEntry> list_processes() { return {}; }
bool process_running(std::string_view) { return false; }

}  // namespace desktop
