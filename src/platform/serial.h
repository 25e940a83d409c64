// Serial ports: opening one with its line settings, writing to it, and waiting for and reading
// what arrives.
//
// Windows opens the port by its device name ("COM1", "\\.\COM12") through the comm calls.
// Elsewhere a port is a terminal device path (/dev/ttyS0, /dev/ttyUSB0, a pseudo-terminal
// such as /dev/pts/3 or a link to one) set up through termios; a bare "COMn" there names
// /dev/ttyS(n-1). A port is opened by one program at a time.
//
// A port is used by one thread at a time: the receiving side waits and reads on its reader
// thread and closes the port only after that thread has ended.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace platform::serial {

using Port = uintptr_t;  // 0: none

struct Settings {
  uint32_t baud = 9600;
  int data_bits = 8;
  int parity = 0;              // 0 none, 1 odd, 2 even (with parity checking on input)
  bool two_stop_bits = false;
  bool software_flow = false;  // XON/XOFF both ways; else hardware: CTS/RTS handshake, DTR on
};

// The step of opening that failed.
enum class OpenFailure {
  kNone,
  kOpen,         // the port could not be opened (missing, or in use by another program)
  kGetTimeouts,  // its time-outs could not be read (not a serial device)
  kSetTimeouts,
  kGetState,     // its line settings could not be read or set
  kSetState,     // (a speed or byte size the device refuses)
};

// Opens the port and sets it up: reads return at once with what is there; the line as the
// settings say. receive prepares it for wait_for_input. 0 when it fails, with the step that
// failed and the system's reason.
Port open(std::string_view name, bool receive, const Settings& settings, OpenFailure* failed, std::string* reason);
// Closes the port; a wait in progress on it must have ended.
void close(Port port);

// Writes all bytes, waiting while the line is held by flow control: the count written, or
// -1 with the system's reason.
int64_t write(Port port, std::string_view data, std::string* reason);

// Discards what is queued to send and what was received and not yet read.
void purge(Port port);

// Prepares a receiving port for wait_for_input: kNone, or which preparation failed.
enum class WatchFailure { kNone, kEvent, kMask };
WatchFailure watch_input(Port port, std::string* reason);
// Waits up to ms milliseconds for received bytes: the number queued to read (0 when none
// came), or -1 when waiting failed (the line was lost), with the system's reason.
int64_t wait_for_input(Port port, uint32_t ms, std::string* reason);
// Reads up to size bytes of what is queued, without waiting: the count read (0 when there
// is nothing), or -1 with the system's reason.
int64_t read(Port port, char* into, size_t size, std::string* reason);

}  // namespace platform::serial
