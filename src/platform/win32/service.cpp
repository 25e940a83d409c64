/*
 * Starts, stops and sets the start type of a named service through the service control manager.
 * Each call builds a ServiceHandle with the access it needs. The handle opens the manager, then
 * the service, and closes whatever it opened when it leaves scope. A failed open leaves the handle
 * null and keeps its error code. Every call returns false on failure, writing the message only
 * when an error string is given.
 */
#include "platform/service.h"
#include "platform/win32/system_message.h"

#include <windows.h>

namespace platform::service {

namespace {

bool failed(std::string* error, DWORD code) {
  if (error) *error = win32::system_message(code);
  return false;
}

// The manager and the service, closed again when it goes.
class ServiceHandle {
 public:
  // If the manager cannot be opened the service is never tried, so handle() stays null and error()
  // holds the manager's code.
  ServiceHandle(std::string_view name, DWORD access) {
    manager_ = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_CONNECT);
    if (!manager_) {
      error_ = GetLastError();
      return;
    }
    const std::string n(name);
    service_ = OpenServiceA(manager_, n.c_str(), access);
    if (!service_) error_ = GetLastError();
  }
  ~ServiceHandle() {
    if (service_) CloseServiceHandle(service_);
    if (manager_) CloseServiceHandle(manager_);
  }
  ServiceHandle(const ServiceHandle&) = delete;
  ServiceHandle& operator=(const ServiceHandle&) = delete;

  SC_HANDLE handle() const { return service_; }
  DWORD error() const { return error_; }

 private:
  SC_HANDLE manager_ = nullptr;
  SC_HANDLE service_ = nullptr;
  DWORD error_ = ERROR_SUCCESS;
};

}  // namespace

bool start(std::string_view name, std::string* error) {
  ServiceHandle s(name, SERVICE_START | SERVICE_STOP);
  if (!s.handle()) return failed(error, s.error());
  if (!StartServiceA(s.handle(), 0, nullptr)) return failed(error, GetLastError());
  return true;
}

bool stop(std::string_view name, std::string* error) {
  ServiceHandle s(name, SERVICE_START | SERVICE_STOP);
  if (!s.handle()) return failed(error, s.error());
  SERVICE_STATUS status = {};
  if (!ControlService(s.handle(), SERVICE_CONTROL_STOP, &status)) return failed(error, GetLastError());
  return true;
}

bool set_start_type(std::string_view name, StartType type, std::string* error) {
  ServiceHandle s(name, SERVICE_CHANGE_CONFIG);
  if (!s.handle()) return failed(error, s.error());
  // This is checked only after the open, so an unknown type on a missing service reports the
  // open's failure instead.
  if (type == StartType::kUnknown) return failed(error, ERROR_INVALID_PARAMETER);
  // Every setting other than the start type is left as it is by SERVICE_NO_CHANGE and the null
  // pointers.
  if (!ChangeServiceConfigA(s.handle(), SERVICE_NO_CHANGE, DWORD(type), SERVICE_NO_CHANGE, nullptr, nullptr,
                            nullptr, nullptr, nullptr, nullptr, nullptr))
    return failed(error, GetLastError());
  return true;
}

}  // namespace platform::service
