// Services of the system's service manager: starting and stopping one, and when it starts.
#pragma once

#include <string>
#include <string_view>

namespace platform::service {

enum class StartType {
  kUnknown = 0,  // none of the others: the change is refused
  kAutomatic = 2,
  kManual = 3,
  kDisabled = 4,
};

// Each opens the service manager and the named service, does its work and reports the
// system's reason for a failure (of the manager, the service or the request). Where there is
// no service manager each fails saying so.
bool start(std::string_view name, std::string* error);
bool stop(std::string_view name, std::string* error);
// Changes only when the service starts; kUnknown fails once the service is open.
bool set_start_type(std::string_view name, StartType type, std::string* error);

}  // namespace platform::service
