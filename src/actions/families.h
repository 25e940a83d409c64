// The actions layer's one entry: the handler of every action family, installed into the
// engine at start-up. Each family lives in one folder below actions/, named by what it does.
#pragma once

namespace actions {

// Installs the handler of each family 1 to 16 into the engine's dispatch (start-up and tests).
void install_families();

}  // namespace actions
