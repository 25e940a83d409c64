// Files and folders. Not built yet: every action fails with a step error that says so.
#include "actions/files/files.h"

namespace actions::files {

namespace {

constexpr engine::ActionRow kActions[] = {
    {"Read File", engine::not_available_yet},
    {"Read File Line", engine::not_available_yet},
    {"Write/Create File", engine::not_available_yet},
    {"Get File Info", engine::not_available_yet},
    {"Copy File", engine::not_available_yet},
    {"Move/Rename File", engine::not_available_yet},
    {"Delete File", engine::not_available_yet},
    {"Compare Files", engine::not_available_yet},
    {"Search in File", engine::not_available_yet},
    {"Find File", engine::not_available_yet},
    {"Change File Size", engine::not_available_yet},
    {"Split File", engine::not_available_yet},
    {"Create Folder", engine::not_available_yet},
    {"Copy Folder", engine::not_available_yet},
    {"Move/Rename Folder", engine::not_available_yet},
    {"Delete Folder", engine::not_available_yet},
    {"Set Current Directory", engine::not_available_yet},
    {"Set File Association", engine::not_available_yet},
    {"Map Drive", engine::not_available_yet},
    {"Map Drive Prompt", engine::not_available_yet},
    {"Create Shortcut", engine::not_available_yet},
    {"Count Files/Folders", engine::not_available_yet},
    {"Count File Lines", engine::not_available_yet},
};

}  // namespace

int handle(const engine::StepCall& call) {
  return engine::dispatch_by_name(call, kActions, engine::not_available_yet);
}

}  // namespace actions::files
