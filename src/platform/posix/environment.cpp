#include "platform/environment.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

namespace platform::environment {

bool set_variable(std::string_view name, std::string_view value, std::string* error) {
  std::string n(name);
  int rc = value.empty() ? ::unsetenv(n.c_str()) : ::setenv(n.c_str(), std::string(value).c_str(), 1);
  if (rc == 0) return true;
  if (error) *error = std::strerror(errno);
  return false;
}

bool get_variable(std::string_view name, std::string* value) {
  value->clear();
  const char* v = std::getenv(std::string(name).c_str());
  if (!v) return false;
  value->assign(v);
  return true;
}

// Other programs read their environment at start; there is nobody to tell.
void announce_change() {}

}  // namespace platform::environment
