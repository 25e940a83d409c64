// Workbooks: creating, opening, saving and closing them, and their cells. Not built yet: every action fails with a step error that says so.
#include "actions/workbooks/workbooks.h"

namespace actions::workbooks {

namespace {

constexpr engine::ActionRow kActions[] = {
    {"Create Workbook", engine::not_available_yet},
    {"Open Workbook", engine::not_available_yet},
    {"Save Workbook", engine::not_available_yet},
    {"Close Workbook", engine::not_available_yet},
    {"Get Cell", engine::not_available_yet},
    {"Set Cell", engine::not_available_yet},
    {"Select Cell", engine::not_available_yet},
    {"Get Cell Format", engine::not_available_yet},
    {"Set Cell Format", engine::not_available_yet},
};

}  // namespace

int handle(const engine::StepCall& call) {
  return engine::dispatch_by_name(call, kActions, engine::not_available_yet);
}

}  // namespace actions::workbooks
