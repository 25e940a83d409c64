// The machine: processor, memory, video, storage and system details, sound, display settings, the screen saver, and recording playback. Not built yet: every action fails with a step error that says so.
#include "actions/hardware/hardware.h"

namespace actions::hardware {

namespace {

constexpr engine::ActionRow kActions[] = {
    {"Recording", engine::not_available_yet},
    {"Processor (CPU) Details", engine::not_available_yet},
    {"Memory Details", engine::not_available_yet},
    {"Video Details", engine::not_available_yet},
    {"Storage Details", engine::not_available_yet},
    {"Operating System Details", engine::not_available_yet},
    {"Play Sound", engine::not_available_yet},
    {"Play Tone", engine::not_available_yet},
    {"Change Display Settings", engine::not_available_yet},
    {"Disable Screen Saver", engine::not_available_yet},
    {"Enable Screen Saver", engine::not_available_yet},
};

}  // namespace

int handle(const engine::StepCall& call) {
  return engine::dispatch_by_name(call, kActions, engine::not_available_yet);
}

}  // namespace actions::hardware
