// What other parts of the program ask of the desktop actions: the window a step describes, the
// current window, key tokens, processes, and pixels and images on the screen. Where the
// desktop part is not built yet (or there is no desktop) the answers are "not found".
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace desktop {

// The window that the step's criteria describe: text is the expanded window text, the match
// flags come from the step's options and data. 0 when no window matches.
uintptr_t find_step_window(int slot, int index, std::string_view text);

// The current window set by "Use Window" for the whole run (0 when none).
uintptr_t current_window();
void set_current_window(uintptr_t window);

// The pixel or image search that a step describes (its text, options and values): the
// match's top-left corner and size. False when nothing is found, with the reason in the step
// error text where there is one.
struct ScreenMatch {
  int32_t x = 0, y = 0, width = 0, height = 0;
};
bool search_screen_for_step(int slot, int index, ScreenMatch* match);

// The virtual-key code named by a key token text ("{Enter}", "Enter", "a" ...); 0 when unknown.
int key_code_from_token(std::string_view token);

struct ProcessEntry {
  std::string name;  // executable file name
  uint32_t id = 0;
};
// Running processes; empty where they cannot be listed.
std::vector<ProcessEntry> list_processes();
// A process query: all digits is a process id, else a program path whose file name is compared.
bool process_running(std::string_view query);

// The pixel condition of the IF steps: the screen pixel at (x, y) has the colour that the
// colour text names (logging "    %s = %s", the pixel's colour text and the expected one).
// False, with a log line, where the screen cannot be read.
bool pixel_equals(int slot, int index, int x, int y, std::string_view colour_text);

}  // namespace desktop
