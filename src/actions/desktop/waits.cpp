// Waits: the run thread sleeps, or polls a condition, until the step's time-out has passed.
// So far the timed waits are built; the other waits succeed without effect.
#include <algorithm>
#include <string>

#include "base/str.h"
#include "engine/families.h"
#include "engine/log.h"
#include "engine/run.h"
#include "engine/timeout.h"
#include "platform/clock.h"
#include "script/documents.h"
#include "vars/expand.h"

namespace family {

namespace {

int delay(int slot, int index);
int freeze(int slot, int index);

// Tested in this order; the first word the action name contains wins.
struct WaitAction {
  const char* word;
  int (*run)(int slot, int index);
};
constexpr WaitAction kWaitActions[] = {
    {"Delay", delay},
    {"Freeze", freeze},
};

constexpr uint32_t kSliceMs = 250;  // a stop request ends a delay within this time

struct Duration {
  std::string text;  // the expanded <timeout>, in seconds
  uint32_t ms = 0;
};

Duration read_duration(int slot, int index) {
  Duration d;
  d.text = vars::ExpandText(script::step_at(slot, index)->timeout, slot, index);
  double seconds = engine::seconds_value(d.text);
  if (seconds > 0) d.ms = uint32_t(std::min(seconds * 1000.0, 4.0e9));
  return d;
}

void log_duration(const Duration& d) { engine::log_line(str::cat({"    Duration: ", d.text, " second(s)"})); }

int delay(int slot, int index) {
  Duration d = read_duration(slot, index);
  log_duration(d);
  uint32_t start = platform::clock::tick_count();
  for (uint32_t passed = 0; passed < d.ms; passed = platform::clock::tick_count() - start) {
    platform::clock::sleep_ms(std::min(d.ms - passed, kSliceMs));
    if (engine::stop_key_pressed() || engine::stop_requested()) return engine::kStop;
  }
  return engine::kSuccess;
}

// A freeze sleeps in one piece; not even the stop key ends it.
int freeze(int slot, int index) {
  Duration d = read_duration(slot, index);
  log_duration(d);
  platform::clock::sleep_ms(d.ms);
  return engine::kSuccess;
}

}  // namespace

int run_waits(int slot, int index, int) {
  const script::Step* s = script::step_at(slot, index);
  if (!s) return engine::kFailure;
  for (const WaitAction& a : kWaitActions)
    if (str::icontains(s->action, a.word)) return a.run(slot, index);
  return engine::kSuccess;
}

}  // namespace family
