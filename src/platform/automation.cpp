// Automation calls, sent to the test backend while one is set, else to the system.
// OS-independent.
#include "platform/automation.h"

#include <atomic>

#include "platform/automation_system.h"

namespace platform::automation {

namespace {
// Loaded once per call into a local, so each call goes wholly to the backend or wholly to the
// system even if set_backend runs meanwhile.
std::atomic<Backend*> g_backend{nullptr};
}  // namespace

Object& Object::operator=(Object&& other) noexcept {
  // Without this check, a self-move would release the reference in reset() and then copy back the
  // zero it left.
  if (this != &other) {
    reset();
    raw_ = other.raw_;
    other.raw_ = 0;
  }
  return *this;
}

void Object::reset() {
  if (!raw_) return;
  const uintptr_t raw = raw_;
  // Cleared before the release call, so the object already holds nothing while the release runs.
  raw_ = 0;
  // The release goes to whichever backend is set now, not to the one that made the object.
  if (Backend* b = g_backend.load()) {
    b->release(raw);
  } else {
    system_release(raw);
  }
}

bool initialise(std::string* error) {
  Backend* b = g_backend.load();
  return b ? b->initialise(error) : system_initialise(error);
}

void finish() {
  if (Backend* b = g_backend.load()) {
    b->finish();
  } else {
    system_finish();
  }
}

Created create(std::string_view program, Object* out, std::string* error) {
  *out = Object();
  Backend* b = g_backend.load();
  return b ? b->create(program, out, error) : system_create(program, out, error);
}

bool invoke(const Object& object, std::string_view member, Call call, std::span<const Argument> arguments,
            Value* result, std::string* error) {
  // Reset first, so every failure, including an empty object, leaves an empty value.
  if (result) *result = Value();
  if (!object) {
    if (error) *error = "No automation object";
    return false;
  }
  Backend* b = g_backend.load();
  return b ? b->invoke(object.raw(), member, call, arguments, result, error)
           : system_invoke(object.raw(), member, call, arguments, result, error);
}

void set_backend(Backend* backend) { g_backend = backend; }

}  // namespace platform::automation
