// Threads of the run engine and the process's scheduling class.
//
// Windows has every operation. Elsewhere a thread can suspend only itself (it then waits for
// a resume from another thread, and a resume that comes first is kept for the next suspend),
// and a thread cannot be ended from outside: terminate() returns false and leaves the thread
// to run on unobserved; the caller must make it harmless (the run engine sets the stop flag
// and disowns it, and the process is about to end anyway).
#pragma once

#include <cstdint>

namespace platform::thread {

using Handle = uintptr_t;  // 0: no thread
using Entry = uint32_t (*)(uint32_t argument);

// Creates a thread that runs entry(argument) once resume() has been called for it.
Handle create_suspended(Entry entry, uint32_t argument);
// Waits up to ms milliseconds for the thread to end; true when it has ended.
bool wait(Handle thread, uint32_t ms);
// The thread's result, valid once it has ended.
uint32_t result(Handle thread);
// Suspends a thread (elsewhere than on Windows only the calling thread itself).
bool suspend(Handle thread);
bool resume(Handle thread);
// Ends a thread at once; false where that is not possible.
bool terminate(Handle thread);
// Releases the handle (the thread itself runs on).
void close(Handle thread);
// True when the calling thread is the given one.
bool is_current(Handle thread);

// A wake-up signal between threads. give() lets one take() through; a give() while nobody
// waits is kept for the next take() (several count as one), so a wake-up that comes before the
// wait is never lost. A signal lives for the rest of the process.
using Signal = uintptr_t;
inline constexpr uint32_t kForever = 0xFFFFFFFF;
Signal create_signal();
void give(Signal signal);
// True when the signal was given; false when ms milliseconds passed first (kForever: no limit).
bool take(Signal signal, uint32_t ms);

// Process scheduling class, saved and restored as an opaque value. Elsewhere than on Windows
// the class is not changed (an idle process could not get its priority back).
inline constexpr uint32_t kIdlePriority = 0x40;
uint32_t process_priority();
void set_process_priority(uint32_t priority);

}  // namespace platform::thread
