// There is no automation of other programs here: every call says so.
#include "platform/automation_system.h"

namespace platform::automation {

namespace {
constexpr const char* kNone = "This system has no automation of other programs";
void say(std::string* error) {
  if (error) *error = kNone;
}
}  // namespace

bool system_initialise(std::string* error) {
  say(error);
  return false;
}

void system_finish() {}

Created system_create(std::string_view, Object*, std::string* error) {
  say(error);
  return Created::kUnknownName;
}

bool system_invoke(uintptr_t, std::string_view, Call, std::span<const Argument>, Value*, std::string* error) {
  say(error);
  return false;
}

void system_release(uintptr_t) {}

}  // namespace platform::automation
