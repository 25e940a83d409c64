// The unit tests' entry: the program's families and the services of the lower layers are
// installed as start-up installs them (app/program.cpp, wire_layers), so that steps run through
// the engine reach their real handlers.
#include <gtest/gtest.h>

#include "actions/families.h"
#include "actions/programs/library_calls.h"
#include "script/reader.h"
#include "vars/expand.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  actions::install_families();
  script::set_text_expander([](std::string_view text, int slot, int index) { return vars::ExpandText(text, slot, index); });
  actions::programs::wire_library_calls();
  return RUN_ALL_TESTS();
}
