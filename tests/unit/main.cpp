// The unit tests' entry: the program's families are installed as start-up installs them, so
// that steps run through the engine reach their real handlers.
#include <gtest/gtest.h>

#include "actions/families.h"
#include "script/reader.h"
#include "vars/expand.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  actions::install_families();
  script::set_text_expander([](std::string_view text, int slot, int index) { return vars::ExpandText(text, slot, index); });
  return RUN_ALL_TESTS();
}
