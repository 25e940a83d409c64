#include "engine/dispatch.h"

#include "base/str.h"
#include "engine/families.h"
#include "engine/log.h"
#include "script/documents.h"

namespace engine {

namespace {

// Family 1 has no actions; a step that names it is noted and passes.
int unknown_action(int slot, int index, int) {
  const script::Step* s = script::step_at(slot, index);
  if (s) log_line(str::cat({"    Unknown Action (", str::num(s->family), ") \"", s->action, "\""}));
  return 1;
}

// The internet family is listed but not supported: every step of it fails.
int internet_action(int, int, int) { return 0; }

constexpr Handler kBuiltIn[17] = {
    nullptr,
    unknown_action,           // 1  Favorites
    family::run_programs,     // 2  Run
    family::run_windows,      // 3  Windows
    family::run_keyboard,     // 4  Keyboard
    family::run_menus,        // 5  Menu
    family::run_mouse,        // 6  Mouse
    family::run_waits,        // 7  Wait
    family::run_prompts,      // 8  User Prompts
    family::run_files,        // 9  Files & Folders
    family::run_workbooks,    // 10 Excel
    internet_action,          // 11 Internet
    family::run_data,         // 12 Data
    family::run_flow,         // 13 Loops & Flow
    family::run_conditions,   // 14 IF
    family::run_hardware,     // 15 Hardware
    family::run_system,       // 16 System
};

Handler g_handlers[17] = {
    kBuiltIn[0], kBuiltIn[1], kBuiltIn[2], kBuiltIn[3], kBuiltIn[4], kBuiltIn[5],
    kBuiltIn[6], kBuiltIn[7], kBuiltIn[8], kBuiltIn[9], kBuiltIn[10], kBuiltIn[11],
    kBuiltIn[12], kBuiltIn[13], kBuiltIn[14], kBuiltIn[15], kBuiltIn[16],
};

}  // namespace

Handler family_handler(int family) {
  if (family < 1 || family > 16) return nullptr;
  return g_handlers[family];
}

void replace_family_handler(int family, Handler handler) {
  if (family < 1 || family > 16) return;
  g_handlers[family] = handler ? handler : kBuiltIn[family];
}

}  // namespace engine
