// The clipboard here holds text only.
#include "platform/clipboard.h"

namespace platform::clipboard {

bool set_bitmap_file(const std::string&, std::string* error) {
  if (error) *error = "This system's clipboard holds text only";
  return false;
}

}  // namespace platform::clipboard
