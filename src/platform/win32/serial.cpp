// Serial ports through the comm calls. A port for sending is opened for plain blocking
// writes; a port for receiving is opened for overlapped I/O, so that its reader can wait for
// the character-received event and still be woken to end.
#include "platform/serial.h"

#include <windows.h>

#include <algorithm>
#include <string>

#include "platform/win32/system_message.h"

namespace platform::serial {

namespace {

struct PortState {
  HANDLE file = INVALID_HANDLE_VALUE;
  bool overlapped = false;
  HANDLE event = nullptr;       // the character-received wait
  HANDLE read_event = nullptr;  // overlapped reads and writes
  OVERLAPPED wait{};
  DWORD mask = 0;
};

PortState* state(Port port) { return reinterpret_cast<PortState*>(port); }

std::string last_error() { return win32::system_message(GetLastError()); }

Port fail(HANDLE file, OpenFailure stage, OpenFailure* failed, std::string* reason) {
  *reason = last_error();
  *failed = stage;
  if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
  return 0;
}

void line_settings(DCB* dcb, const Settings& s) {
  dcb->BaudRate = s.baud;
  dcb->ByteSize = BYTE(s.data_bits);
  dcb->StopBits = s.two_stop_bits ? TWOSTOPBITS : ONESTOPBIT;
  dcb->fBinary = TRUE;
  if (s.parity == 1 || s.parity == 2) {
    dcb->Parity = s.parity == 1 ? ODDPARITY : EVENPARITY;
    dcb->fParity = TRUE;
  } else {
    dcb->Parity = NOPARITY;
    dcb->fParity = FALSE;
  }
  if (s.software_flow) {
    dcb->fOutX = TRUE;
    dcb->fInX = TRUE;
    dcb->fTXContinueOnXoff = TRUE;
    dcb->XonLim = 1024;
    dcb->XoffLim = 2048;
    dcb->XonChar = 0x11;
    dcb->XoffChar = 0x13;
    return;
  }
  dcb->fOutX = FALSE;
  dcb->fInX = FALSE;
  dcb->fOutxCtsFlow = TRUE;
  dcb->fDtrControl = DTR_CONTROL_ENABLE;
  dcb->fRtsControl = RTS_CONTROL_HANDSHAKE;
}

// Completes an overlapped operation that went pending.
bool finish(HANDLE file, OVERLAPPED* ov, DWORD* count) {
  if (GetLastError() != ERROR_IO_PENDING) return false;
  return GetOverlappedResult(file, ov, count, TRUE) != 0;
}

int64_t queued(PortState* p, std::string* reason) {
  DWORD errors = 0;
  COMSTAT stat{};
  if (!ClearCommError(p->file, &errors, &stat)) {
    *reason = last_error();
    return -1;
  }
  return int64_t(stat.cbInQue);
}

}  // namespace

Port open(std::string_view name, bool receive, const Settings& settings, OpenFailure* failed, std::string* reason) {
  *failed = OpenFailure::kNone;
  reason->clear();
  const std::string path(name.substr(0, name.find('\0')));
  HANDLE file = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                            receive ? FILE_FLAG_OVERLAPPED : 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return fail(file, OpenFailure::kOpen, failed, reason);
  COMMTIMEOUTS timeouts{};
  if (!GetCommTimeouts(file, &timeouts)) return fail(file, OpenFailure::kGetTimeouts, failed, reason);
  timeouts = COMMTIMEOUTS{};
  // A read returns at once with what is queued, even nothing (an interval alone would make
  // a read with nothing queued wait for the first byte).
  timeouts.ReadIntervalTimeout = MAXDWORD;
  if (!SetCommTimeouts(file, &timeouts)) return fail(file, OpenFailure::kSetTimeouts, failed, reason);
  DCB dcb{};
  dcb.DCBlength = sizeof dcb;
  if (!GetCommState(file, &dcb)) return fail(file, OpenFailure::kGetState, failed, reason);
  line_settings(&dcb, settings);
  if (!SetCommState(file, &dcb)) return fail(file, OpenFailure::kSetState, failed, reason);
  auto* p = new PortState;
  p->file = file;
  p->overlapped = receive;
  if (receive) p->read_event = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  return reinterpret_cast<Port>(p);
}

void close(Port port) {
  PortState* p = state(port);
  if (!p) return;
  CloseHandle(p->file);
  if (p->event) CloseHandle(p->event);
  if (p->read_event) CloseHandle(p->read_event);
  delete p;
}

int64_t write(Port port, std::string_view data, std::string* reason) {
  PortState* p = state(port);
  size_t done = 0;
  while (done < data.size()) {
    DWORD piece = DWORD(std::min<size_t>(data.size() - done, 1u << 20)), written = 0;
    OVERLAPPED ov{};
    ov.hEvent = p->read_event;
    BOOL ok = WriteFile(p->file, data.data() + done, piece, &written, p->overlapped ? &ov : nullptr);
    if (!ok && !(p->overlapped && finish(p->file, &ov, &written))) {
      *reason = last_error();
      return -1;
    }
    if (written == 0) {
      *reason = "The port took no bytes";
      return -1;
    }
    done += written;
  }
  return int64_t(done);
}

void purge(Port port) {
  PurgeComm(state(port)->file, PURGE_TXABORT | PURGE_RXABORT | PURGE_TXCLEAR | PURGE_RXCLEAR);
}

WatchFailure watch_input(Port port, std::string* reason) {
  PortState* p = state(port);
  if (!p->event) p->event = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  if (!p->event || !p->read_event) {
    *reason = last_error();
    return WatchFailure::kEvent;
  }
  if (!SetCommMask(p->file, EV_RXCHAR)) {
    *reason = last_error();
    return WatchFailure::kMask;
  }
  return WatchFailure::kNone;
}

int64_t wait_for_input(Port port, uint32_t ms, std::string* reason) {
  PortState* p = state(port);
  int64_t n = queued(p, reason);
  if (n != 0) return n;
  ResetEvent(p->event);
  p->wait = OVERLAPPED{};
  p->wait.hEvent = p->event;
  p->mask = 0;
  if (WaitCommEvent(p->file, &p->mask, &p->wait)) return queued(p, reason);
  if (GetLastError() != ERROR_IO_PENDING) {
    *reason = last_error();
    return -1;
  }
  // The wait is bounded and never left pending: Wine holds back the port's other requests
  // (the queue count, reads) while a comm wait is pending. Setting the mask again ends a
  // wait that saw nothing; bytes that came meanwhile are in the count read after it.
  bool signalled = WaitForSingleObject(p->event, ms) == WAIT_OBJECT_0;
  if (!signalled) SetCommMask(p->file, EV_RXCHAR);
  DWORD unused = 0;
  if (!GetOverlappedResult(p->file, &p->wait, &unused, TRUE) && signalled &&
      GetLastError() != ERROR_OPERATION_ABORTED) {
    *reason = last_error();
    return -1;
  }
  return queued(p, reason);
}

int64_t read(Port port, char* into, size_t size, std::string* reason) {
  PortState* p = state(port);
  DWORD got = 0;
  OVERLAPPED ov{};
  ov.hEvent = p->read_event;
  DWORD want = DWORD(std::min<size_t>(size, 1u << 20));
  if (ReadFile(p->file, into, want, &got, p->overlapped ? &ov : nullptr)) return int64_t(got);
  if (!p->overlapped || GetLastError() != ERROR_IO_PENDING) {
    *reason = last_error();
    return -1;
  }
  // What was counted as queued is read at once; a read that still waits after a second
  // (Wine may queue it behind the comm wait) is cancelled with what it has, and the caller
  // looks again.
  if (WaitForSingleObject(ov.hEvent, 1000) != WAIT_OBJECT_0) {
    CancelIoEx(p->file, &ov);
    GetOverlappedResult(p->file, &ov, &got, TRUE);
    return int64_t(got);
  }
  if (!GetOverlappedResult(p->file, &ov, &got, FALSE)) {
    *reason = last_error();
    return -1;
  }
  return int64_t(got);
}

}  // namespace platform::serial
