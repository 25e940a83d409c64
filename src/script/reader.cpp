// Placeholder until the reader lands.
#include "script/reader.h"

#include "base/str.h"

namespace script {

int read_script(std::string_view, int, int) { return 0; }

bool looks_like_script(std::string_view text) {
  return str::icontains(text, "<action") || str::icontains(text, "<Zelko") ||
         str::icontains(text, "<OrlenDesk");
}

}  // namespace script
