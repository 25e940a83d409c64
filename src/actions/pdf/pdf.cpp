// PDF documents written from text. Not built yet: every action fails with a step error that says so.
#include "actions/pdf/pdf.h"

namespace actions::pdf {

namespace {

constexpr engine::ActionRow kActions[] = {
    {"Create Adobe PDF", engine::not_available_yet},
};

}  // namespace

int handle(const engine::StepCall& call) {
  return engine::dispatch_by_name(call, kActions, engine::not_available_yet);
}

}  // namespace actions::pdf
