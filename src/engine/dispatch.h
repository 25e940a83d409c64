// The handler of each action family, chosen by the family number fixed when the script was read.
#pragma once

namespace engine {

using Handler = int (*)(int slot, int index, int on_ui);

// The handler of a family 1 to 16; nullptr outside.
Handler family_handler(int family);
// Replaces a family's handler (tests); nullptr puts the built-in one back.
void replace_family_handler(int family, Handler handler);

}  // namespace engine
