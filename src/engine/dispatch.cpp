/*
 * Keeps two atomic tables of family handlers: the one installed at start-up and the one currently
 * in use. Steps are run through the current one.
 */
#include "engine/dispatch.h"

#include <atomic>
#include <new>

#include "base/str.h"
#include "run/run.h"

namespace engine {

namespace {

// Index 0 is unused, so family numbers index the tables directly.
std::atomic<Handler> g_installed[kFamilies + 1] = {};
std::atomic<Handler> g_current[kFamilies + 1] = {};

bool valid(int family) { return family >= 1 && family <= kFamilies; }

}  // namespace

void install_family_handler(int family, Handler handler) {
  if (!valid(family)) return;
  g_installed[family] = handler;
  g_current[family] = handler;
}

Handler family_handler(int family) { return valid(family) ? g_current[family].load() : nullptr; }

void replace_family_handler(int family, Handler handler) {
  if (!valid(family)) return;
  // Passing nullptr restores the start-up handler rather than leaving the family empty.
  g_current[family] = handler ? handler : g_installed[family].load();
}

int dispatch_step(int slot, int index, const script::Step& step) {
  Handler handler = family_handler(step.family);
  StepCall call{slot, index, false, step};
  if (!handler)
    return call.fail(str::cat({"No handler for the actions of family ", str::num(step.family)}));
  // Memory that runs out inside a step fails that step; the run and its failure mode go on.
  try {
    return handler(call);
  } catch (const std::bad_alloc&) {
    return call.fail("Insufficient memory available");
  }
}

}  // namespace engine
