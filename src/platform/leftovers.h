// What a program that is killed leaves behind, and how the next start clears it away.
//
// While it runs, the program keeps a short list in a file of its own in the temporary folder,
// "zelko-<process id>.left": the temporary files it has made and not yet put in place or
// removed, and the keys and mouse buttons it holds down. The list is rewritten whenever it
// changes; a program that ends normally removes it. One that is killed leaves it behind, and
// the next program to start (sweep) removes the temporaries it names and lets go of the keys
// and buttons, once the process that wrote it is no longer running. Lists of running
// programs are left alone.
#pragma once

#include <cstdint>
#include <string>

namespace platform::leftovers {

// A name for a temporary file beside path that no other running program uses:
// path + ".~zk" + this process's id + "-" + a counter. The name is noted in the list (forget
// it once the file is in place or removed).
std::string temporary_beside(const std::string& path);
// Notes a temporary file made under a name of the caller's choosing, and forgets one again.
void note_temporary(const std::string& path);
void forget_temporary(const std::string& path);

// The keys (virtual-key codes 1-255, with the extended-key flag they were pressed with) and
// the mouse buttons (bit 0 left, 1 right, 2 middle) this program holds down now.
void set_key_held(int virtual_key, bool extended, bool held);
void set_buttons_held(uint32_t buttons);

struct Swept {
  int lists = 0;        // lists of ended programs taken up
  int temporaries = 0;  // temporary files removed
  int keys = 0;         // keys let go
  int buttons = 0;      // mouse buttons let go
};
// Clears what ended programs left. Called once at start, before anything is noted.
Swept sweep();
// The normal end: this program's list is removed.
void finish();

}  // namespace platform::leftovers
