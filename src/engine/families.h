// The family handlers the run thread dispatches to. Each takes the document slot and the
// 0-based step index (and 1 as on_ui when it runs on the user-interface thread), and returns
// 1 (success), 0 (failure, reason in the step error text) or -1 (stop the run).
#pragma once

namespace family {

int run_programs(int slot, int index, int on_ui);    // 2  actions/desktop/programs.cpp
int run_windows(int slot, int index, int on_ui);     // 3  actions/desktop/windows.cpp
int run_keyboard(int slot, int index, int on_ui);    // 4  actions/desktop/keyboard.cpp
int run_menus(int slot, int index, int on_ui);       // 5  actions/desktop/menus.cpp
int run_mouse(int slot, int index, int on_ui);       // 6  actions/desktop/mouse.cpp
int run_waits(int slot, int index, int on_ui);       // 7  actions/desktop/waits.cpp
int run_prompts(int slot, int index, int on_ui);     // 8  ui/prompts.cpp
int run_files(int slot, int index, int on_ui);       // 9  actions/data/files.cpp
int run_workbooks(int slot, int index, int on_ui);   // 10 actions/data/workbooks.cpp
int run_data(int slot, int index, int on_ui);        // 12 actions/data/data.cpp
int run_flow(int slot, int index, int on_ui);        // 13 engine/flow.cpp
int run_conditions(int slot, int index, int on_ui);  // 14 engine/conditions.cpp
int run_hardware(int slot, int index, int on_ui);    // 15 actions/data/hardware.cpp
int run_system(int slot, int index, int on_ui);      // 16 vars/actions.cpp

}  // namespace family
