// Waits: the run thread sleeps, or polls a condition, until the step's time-out has passed.
// So far the timed waits are built; the other waits fail with a step error that says so.
#include "actions/waits/waits.h"

#include <algorithm>
#include <string>

#include "base/str.h"

#include "run/log.h"
#include "run/run.h"
#include "engine/timeout.h"
#include "platform/clock.h"
#include "script/documents.h"
#include "vars/expand.h"

namespace actions::waits {

namespace {

using Call = engine::StepCall;

int delay(const Call& call);
int freeze(const Call& call);

// Tested in this order; the first word the action name contains wins.
constexpr engine::ActionRow kWaitActions[] = {
    {"Delay", delay},
    {"Freeze", freeze},
};

constexpr uint32_t kSliceMs = 250;  // a stop request ends a delay within this time

struct Duration {
  std::string text;  // the expanded <timeout>, in seconds
  uint32_t ms = 0;
};

Duration read_duration(const Call& call) {
  Duration d;
  d.text = call.expand(call.step.timeout);
  double seconds = engine::seconds_value(d.text);
  if (seconds > 0) d.ms = uint32_t(std::min(seconds * 1000.0, 4.0e9));
  return d;
}

void log_duration(const Duration& d) { run::log_line(str::cat({"    Duration: ", d.text, " second(s)"})); }

int delay(const Call& call) {
  Duration d = read_duration(call);
  log_duration(d);
  uint32_t start = platform::clock::tick_count();
  for (uint32_t passed = 0; passed < d.ms; passed = platform::clock::tick_count() - start) {
    platform::clock::sleep_ms(std::min(d.ms - passed, kSliceMs));
    if (run::stop_key_pressed() || run::stop_requested()) return run::kStop;
  }
  return run::kSuccess;
}

// A freeze sleeps in one piece; not even the stop key ends it.
int freeze(const Call& call) {
  Duration d = read_duration(call);
  log_duration(d);
  platform::clock::sleep_ms(d.ms);
  return run::kSuccess;
}

}  // namespace

int handle(const engine::StepCall& call) {
  return engine::dispatch_by_name(call, kWaitActions, engine::not_available_yet);
}

}  // namespace actions::waits
