// Messages, prompts, the custom dialog and popups. Not built yet: every action fails with a step error that says so.
#include "actions/prompts/prompts.h"

namespace actions::prompts {

namespace {

constexpr engine::ActionRow kActions[] = {
    {"Display Message", engine::not_available_yet},
    {"Display Warning", engine::not_available_yet},
    {"Ask Yes/No Question", engine::not_available_yet},
    {"Input Value", engine::not_available_yet},
    {"Screen Message", engine::not_available_yet},
    {"Status Popup", engine::not_available_yet},
    {"Progress Bar Popup", engine::not_available_yet},
    {"Balloon Popup", engine::not_available_yet},
    {"Tray Icon", engine::not_available_yet},
    {"Display Image", engine::not_available_yet},
    {"Login Prompt", engine::not_available_yet},
    {"Select from List", engine::not_available_yet},
    {"Select File", engine::not_available_yet},
    {"Select Folder", engine::not_available_yet},
    {"Select Drive", engine::not_available_yet},
    {"Select Date", engine::not_available_yet},
    {"Custom Message", engine::not_available_yet},
    {"Custom Dialog", engine::not_available_yet},
};

}  // namespace

int handle(const engine::StepCall& call) {
  return engine::dispatch_by_name(call, kActions, engine::not_available_yet);
}

}  // namespace actions::prompts
