// Where the action families join the life of a run: what they clear when a run starts and
// what they release in the end-of-run clean-up. A family registers its functions once (a
// static registrar in its own file) and the engine calls them at fixed points, in the order
// of this list. Each function gets the document slot of the run.
#pragma once

#include <string_view>

namespace run {

enum class Hook {
  kRunReset,         // a run from the beginning (command 1029): run-wide state (workbook flags ...)
  kRunStart,         // every run start (1029 and 1031): held-key bits
  kThreadStart,      // the run thread begins: IF and GOSUB state, per-run counters
  kStopRequested,    // a stop was requested: close an open failure box
  kRemoveInputHooks, // clean-up 1: keyboard and mouse hooks of a wait or playback
  kEndWatcher,       // clean-up 2: the watcher thread of a folder wait
  kCloseMessage,     // forced stop: the current message window
  kEndProgram,       // clean-up 4: a program that the run started and still tracks
  kReleaseInput,     // clean-up 5: held keys, an unfinished mouse drag
  kReleaseWorkbooks, // clean-up 6: workbooks, automation, per-run buffers
  kRemoveIcons,      // clean-up 7: balloon and tray icons
  kCount
};

using HookFunction = void (*)(int document);
void add_hook(Hook when, HookFunction function);
void run_hooks(Hook when, int document);

// The run-tracking window (a popup shown on the user-interface thread). The engine opens it
// at run start when "*\RunTrackingShow" is set, shows each step's text and closes it at the
// end of the run; without a registered display nothing is shown.
struct RunTrackingPlacement {
  int x = 0, y = 0, width = 0;
  int timeout = 0, alpha = 0;
  unsigned fill_colour = 0;  // red in the low byte
};
struct RunTrackingDisplay {
  void (*open)(const RunTrackingPlacement& where);
  void (*show)(std::string_view text);
  void (*close)();
  bool (*is_open)();
};
void set_run_tracking_display(const RunTrackingDisplay* display);
const RunTrackingDisplay* run_tracking_display();

}  // namespace run
