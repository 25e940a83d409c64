// Placeholders until the window, keyboard and process parts land.
#include "actions/desktop/desktop.h"

#include <atomic>

namespace desktop {

namespace {
std::atomic<uintptr_t> g_current_window{0};
}

uintptr_t find_step_window(int, int, std::string_view) { return 0; }
uintptr_t current_window() { return g_current_window.load(); }
void set_current_window(uintptr_t window) { g_current_window.store(window); }
int key_code_from_token(std::string_view) { return 0; }
std::vector<ProcessEntry> list_processes() { return {}; }
bool process_running(std::string_view) { return false; }

}  // namespace desktop
