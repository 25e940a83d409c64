#include "run/hooks.h"

#include <vector>

namespace run {

namespace {

// Function-local so that registrars in other files may run first.
std::vector<HookFunction>& hooks(Hook when) {
  static std::vector<HookFunction> table[size_t(Hook::kCount)];
  return table[size_t(when)];
}

const RunTrackingDisplay* g_tracking = nullptr;

}  // namespace

void add_hook(Hook when, HookFunction function) { hooks(when).push_back(function); }

void run_hooks(Hook when, int document) {
  for (HookFunction f : hooks(when)) f(document);
}

void set_run_tracking_display(const RunTrackingDisplay* display) { g_tracking = display; }
const RunTrackingDisplay* run_tracking_display() { return g_tracking; }

}  // namespace run
