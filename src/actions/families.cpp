// Which folder handles each action family. The family number of a step is fixed when the
// script is read (from the catalogue); the engine calls the handler installed here for it.
#include "actions/families.h"

#include "actions/database/database.h"
#include "actions/files/files.h"
#include "actions/flow/flow.h"
#include "actions/hardware/hardware.h"
#include "actions/keyboard/keyboard.h"
#include "actions/mouse/mouse.h"
#include "actions/programs/programs.h"
#include "actions/prompts/prompts.h"
#include "actions/registry/registry.h"
#include "actions/system/system.h"
#include "actions/text/text.h"
#include "actions/waits/waits.h"
#include "actions/windows/windows.h"
#include "actions/workbooks/workbooks.h"
#include "base/str.h"
#include "engine/dispatch.h"
#include "run/log.h"
#include "run/run.h"

namespace actions {

namespace {

using engine::StepCall;

// Family 1 has no actions; a step that names it is noted and passes.
int unknown_action(const StepCall& call) {
  run::log_line(str::cat({"    Unknown Action (", str::num(call.step.family), ") \"", call.step.action, "\""}));
  return run::kSuccess;
}

// The internet family is listed but not supported: every step of it fails (with no reason of
// its own, as scripts and their failure reports have always seen it).
int internet_action(const StepCall&) { return run::kFailure; }

// The data family (12) holds the databases, the registry and INI data, and the text, date and
// number functions; a word of the action name picks the folder, in this order.
constexpr engine::ActionRow kDataParts[] = {
    {"SQL", database::handle},
    {"Get Columns", database::handle},
    {"Get Tables", database::handle},
    {"Data Sources", database::handle},
    {"Data Administrator", database::handle},
    {"Registry", registry::handle},
    {" INI", registry::handle},
};
int data_family(const StepCall& call) { return engine::dispatch_by_name(call, kDataParts, text::handle); }

constexpr engine::Handler kFamilies[engine::kFamilies + 1] = {
    nullptr,
    unknown_action,                // 1  Favorites
    programs::handle,              // 2  Run
    windows::handle,               // 3  Windows
    keyboard::handle,              // 4  Keyboard
    windows::handle_menus,         // 5  Menu
    mouse::handle,                 // 6  Mouse
    waits::handle,                 // 7  Wait
    prompts::handle,               // 8  User Prompts
    files::handle,                 // 9  Files & Folders (with the PDF writer)
    workbooks::handle,             // 10 Excel
    internet_action,               // 11 Internet
    data_family,                   // 12 Data
    flow::handle,                  // 13 Loops & Flow
    flow::handle_conditions,       // 14 IF
    hardware::handle,              // 15 Hardware (also recordings and the serial port)
    system::handle,                // 16 System
};

}  // namespace

void install_families() {
  for (int f = 1; f <= engine::kFamilies; ++f) engine::install_family_handler(f, kFamilies[f]);
}

}  // namespace actions
