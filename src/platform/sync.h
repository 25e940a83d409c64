// Process-wide synchronisation with other processes: the single-instance claim.
#pragma once

#include <string_view>

namespace platform::sync {

// Claims the named instance for the life of the process (Windows: a named mutex, opened
// first, then created; elsewhere an exclusive lock on a file named after it in the
// temporary folder). False when another process holds it.
bool claim_instance(std::string_view name);
// Gives the claim up (the main window's clean-up).
void release_instance();

}  // namespace platform::sync
