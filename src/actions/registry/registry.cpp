// Registry values and keys, and INI file data. Not built yet: every action fails with a step error that says so.
#include "actions/registry/registry.h"

namespace actions::registry {

namespace {

constexpr engine::ActionRow kActions[] = {
    {"Read Registry", engine::not_available_yet},
    {"Write Registry", engine::not_available_yet},
    {"Copy Registry", engine::not_available_yet},
    {"Delete Registry", engine::not_available_yet},
    {"Read INI Data", engine::not_available_yet},
    {"Write INI Data", engine::not_available_yet},
    {"Delete INI Data", engine::not_available_yet},
};

}  // namespace

int handle(const engine::StepCall& call) {
  return engine::dispatch_by_name(call, kActions, engine::not_available_yet);
}

}  // namespace actions::registry
