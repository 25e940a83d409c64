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
#include <string_view>
#include <vector>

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

// One line of a list: a temporary file ('T', path), a key held down ('K', virtual_key and
// extended) or the mouse buttons held down ('B', buttons).
struct Entry {
  char kind = 0;
  std::string path;
  int virtual_key = 0;
  bool extended = false;
  uint32_t buttons = 0;
};
// The entries of a list's text. Only whole lines of a list that begins with the list's header
// count; a line that is not one of the three kinds, or names no key or button, is left out.
std::vector<Entry> read_list(std::string_view text);

struct Swept {
  int lists = 0;        // lists of ended programs taken up
  int temporaries = 0;  // temporary files removed
  int keys = 0;         // keys let go
  int buttons = 0;      // mouse buttons let go
};
// Clears what ended programs left. Called once at start, before anything is noted. Only lists
// the user owns are taken up (elsewhere than on Windows the temporary folder may be shared),
// and of the files a list names only those named as this program names its temporaries are
// removed.
Swept sweep();
// The normal end: this program's list is removed. (It is also registered to run at the
// process's exit once the list exists.)
void finish();

}  // namespace platform::leftovers
