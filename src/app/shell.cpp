// Placeholder until the program's shell lands.
#include "app/shell.h"

#include "engine/families.h"

namespace app {

namespace {
uint32_t g_run_mode = 0;
int32_t g_exit_code = kNoExitCode;
}  // namespace

uint32_t run_mode() { return g_run_mode; }
void set_run_mode(uint32_t flags) { g_run_mode = flags; }
int32_t exit_code() { return g_exit_code; }
void set_exit_code(int32_t code) { g_exit_code = code; }
uintptr_t main_window() { return 0; }

int run_on_ui_thread(int selector, int slot, int index) {
  if (selector == 2) return family::run_programs(slot, index, 1);
  if (selector == 3) return family::run_system(slot, index, 1);
  return family::run_prompts(slot, index, 1);
}

void start_timer(uint32_t, uint32_t) {}
void stop_timer(uint32_t) {}
void close_main_window() {}
void set_status(int, const std::string&, bool) {}

}  // namespace app
