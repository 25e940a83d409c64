// What the waits watch that no other part reads: changes in a folder tree, the screen saver,
// and the keyboard state of the waiting thread.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace platform::watch {

// Watches a folder and everything below it for one change (names of files and folders,
// attributes, sizes, last-write and creation times) on a short-lived thread of its own. When
// the change comes, the thread waits 500 ms and calls done(true); when the folder cannot be
// watched, done(false) at once. done runs on the watcher's thread, at most once. cancel()
// ends the watch and its thread soon after; a done that was already under way may still run,
// so the caller tells a stale one by its own means. 0: no watcher could be started (done is
// not called).
using Watcher = uintptr_t;
Watcher watch_folder(const std::string& folder, std::function<void(bool changed)> done);
// Ends the watch (0 does nothing); the watcher releases everything it held.
void cancel(Watcher watcher);

// True while the screen saver runs; false where there is none.
bool screen_saver_running();

// Forgets the calling thread's view of which keys are down (all keys up), so that a wait
// counts only keys pressed from now on. Nothing to do where there is no desktop keyboard.
void clear_keyboard_state();

}  // namespace platform::watch
