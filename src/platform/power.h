// Ending the user's session or the machine: log off, restart, shut down.
//
// Test seam: when the environment variable ZELKO_NO_POWER is set to 1, nothing is closed or
// ended; the call writes a note to standard error and reports success. Every test that runs
// these actions sets it.
#pragma once

#include <cstdint>
#include <string>

namespace platform::power {

// The system's flag bits.
inline constexpr uint32_t kLogoff = 0;
inline constexpr uint32_t kShutdown = 1;
inline constexpr uint32_t kReboot = 2;
inline constexpr uint32_t kForce = 4;

// Windows: enables the shut-down privilege; with kForce first asks every other top-level
// application window (all but own_window) to close, allowing each 250 ms, then drops kForce;
// then ExitWindowsEx. False with the system's reason when the request was refused. Where the
// program cannot end the session, false with a reason.
bool exit_windows(uint32_t flags, uintptr_t own_window, std::string* error);

// True when the test seam is on.
bool disabled_for_tests();

}  // namespace platform::power
