// The main window: the anchor of the user-interface thread. It runs work handed over by the
// run thread, stops runs, drives the wait and playback timers, answers the tray icon and
// cleans up the whole process when it is destroyed. This program keeps it hidden.
#pragma once

#include <cstdint>

#include "run/shell.h"

namespace app {

// Commands of the main window.
inline constexpr uint32_t kCommandStop = 1032;
inline constexpr uint32_t kCommandUiWork = 32984;
inline constexpr uint32_t kMenuScriptPath = 1001;

struct WindowRect {
  int left = 0, top = 0, width = 0, height = 0;
};

// The stored geometry, or the default for the screen when the stored size is unusable
// (height 0, or width or height below 50).
WindowRect window_geometry(const WindowRect& stored, int screen_width, int screen_height);

// Registers the window class and creates the hidden main window at the stored geometry;
// 0 on failure.
uintptr_t create_main_window();

// The shell's state behind the main window (shell.cpp).
void set_main_window(uintptr_t window);
void mark_main_window_destroyed();
void handle_timer(uint32_t id);
void run_destroy_hooks(shell::Release stage);

}  // namespace app
