/*
 * Every service request fails at once: refuse fills the optional error with a fixed message and
 * returns false, whatever name or start type is passed.
 */
#include "platform/service.h"

namespace platform::service {

namespace {
constexpr const char* kNone = "Services are not available on this platform";
bool refuse(std::string* error) {
  if (error) *error = kNone;
  return false;
}
}  // namespace

bool start(std::string_view, std::string* error) { return refuse(error); }
bool stop(std::string_view, std::string* error) { return refuse(error); }
bool set_start_type(std::string_view, StartType, std::string* error) { return refuse(error); }

}  // namespace platform::service
