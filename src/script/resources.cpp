// Placeholder until resource reading lands.
#include "script/resources.h"

namespace resources {

bool read_resource(const std::string&, int, std::string* data, std::string*) {
  data->clear();
  return false;
}

bool find_pe_resource(std::string_view, int, std::string* data) {
  data->clear();
  return false;
}

}  // namespace resources
