// Serial ports: sending and receiving. Not built yet: every action fails with a step error that says so.
#include "actions/serial/serial.h"

namespace actions::serial {

namespace {

constexpr engine::ActionRow kActions[] = {
    {"Serial Port Send", engine::not_available_yet},
    {"Serial Port Receive", engine::not_available_yet},
};

}  // namespace

int handle(const engine::StepCall& call) {
  return engine::dispatch_by_name(call, kActions, engine::not_available_yet);
}

}  // namespace actions::serial
