// Programs, processes and services: starting programs and documents, commands, called scripts, processes, services, AutoRun entries and library calls. Not built yet: every action fails with a step error that says so.
#include "actions/programs/programs.h"

namespace actions::programs {

namespace {

constexpr engine::ActionRow kActions[] = {
    {"Start", engine::not_available_yet},
    {"Kill Process", engine::not_available_yet},
    {"Launch Document", engine::not_available_yet},
    {"MS-DOS Command", engine::not_available_yet},
    {"Control Panel App", engine::not_available_yet},
    {"Manage AutoRuns", engine::not_available_yet},
    {"Start Service", engine::not_available_yet},
    {"Stop Service", engine::not_available_yet},
    {"Service Startup Type", engine::not_available_yet},
    {"Send Command", engine::not_available_yet},
    {"Call DLL Function", engine::not_available_yet},
    {"Call Script", engine::not_available_yet},
};

}  // namespace

int handle(const engine::StepCall& call) {
  return engine::dispatch_by_name(call, kActions, engine::not_available_yet);
}

}  // namespace actions::programs
