// Serial ports: Serial Port Send writes a text or a file's content to a port; Serial Port
// Receive collects what arrives until the line has been quiet for a second after the time
// limit. Each step opens the port for itself and closes it at its end.
//
// Receiving runs a reader thread beside the run thread: the reader waits for characters and
// appends them to the receive buffer; the run thread looks once a second whether anything
// came, and ends the reader before it closes the port.
#include "actions/serial/serial.h"

#include <algorithm>
#include <atomic>
#include <string>

#include "base/str.h"
#include "platform/clock.h"
#include "platform/fs.h"
#include "platform/serial.h"
#include "platform/thread.h"
#include "run/log.h"
#include "run/run.h"
#include "run/shell.h"

namespace actions::serial {

namespace {

using engine::StepCall;
namespace port = platform::serial;

int serial_port_receive(const StepCall& call);
int serial_port_send(const StepCall& call);

constexpr engine::ActionRow kActions[] = {
    {"RECEIVE", serial_port_receive},
};

constexpr size_t kReceiveBytes = size_t(32) << 20;  // the most one receive step keeps
constexpr size_t kPieceMost = 512;                   // the largest piece written at once
constexpr size_t kReadMost = 1024;                   // the largest read
constexpr uint32_t kStatusEveryMs = 444;
constexpr uint32_t kReaderWaitMs = 200;              // how soon the reader sees it must end

// ---------------------------------------------------------------- the port of a step

struct PortFields {
  std::string name;
  port::Settings settings;
  std::string parity_text, flow_text;
  int stop_bits = 1;
};

PortFields read_fields(const StepCall& call) {
  PortFields f;
  f.name = call.value(1);
  if (f.name.empty()) f.name = "COM1:";
  if (!f.name.empty() && f.name.back() == ':') f.name.pop_back();
  std::string baud = call.value(2), bits = call.value(3), parity = call.value(4), stop = call.value(5),
              flow = call.value(6);
  f.settings.baud = baud.empty() ? 9600 : uint32_t(std::max(0, str::leading_number(baud)));
  f.settings.data_bits = bits.empty() ? 8 : str::leading_number(bits);
  f.settings.parity = str::icontains(parity, "Odd") ? 1 : str::icontains(parity, "Even") ? 2 : 0;
  f.parity_text = f.settings.parity == 1 ? "Odd" : f.settings.parity == 2 ? "Even" : "None";
  f.stop_bits = str::leading_number(stop) == 2 ? 2 : 1;
  f.settings.two_stop_bits = f.stop_bits == 2;
  f.settings.software_flow = str::icontains(flow, "XON");
  f.flow_text = f.settings.software_flow ? "XON/XOFF" : "Hardware";
  return f;
}

std::string open_failure_text(port::OpenFailure failure) {
  switch (failure) {
    case port::OpenFailure::kOpen: return "CreateFile (Open Port) failed\n\nAnother program probably has the serial port open";
    case port::OpenFailure::kGetTimeouts: return "GetCommTimeouts failed";
    case port::OpenFailure::kSetTimeouts: return "SetCommTimeouts failed";
    case port::OpenFailure::kGetState: return "GetCommState failed";
    case port::OpenFailure::kSetState: return "SetCommState failed";
    case port::OpenFailure::kNone: break;
  }
  return {};
}

// Opens the step's port; 0 after failing the step.
port::Port open_port(const StepCall& call, const PortFields& f, bool receive) {
  run::log_line(str::cat({"    Opening Serial Port on ", f.name, "...  ", str::unum(f.settings.baud), ", ",
                          str::num(f.settings.data_bits), ", ", f.parity_text, ", ", str::num(f.stop_bits), ", ",
                          f.flow_text}));
  if (run::log_level() >= 2) run::log_line("    Open Serial Port...");
  port::OpenFailure failure = port::OpenFailure::kNone;
  std::string reason;
  port::Port p = port::open(f.name, receive, f.settings, &failure, &reason);
  if (p) return p;
  if (run::log_level() >= 2) {
    run::log_line("    * * Serial Failure * *");
    if (!reason.empty()) run::log_line("    " + reason);
  }
  call.fail(open_failure_text(failure));
  return 0;
}

// Shows progress on the status line at most every 444 ms.
class Progress {
 public:
  bool due() {
    uint64_t now = platform::clock::tick_count64();
    if (now - last_ < kStatusEveryMs) return false;
    last_ = now;
    return true;
  }

 private:
  uint64_t last_ = platform::clock::tick_count64();
};

// ---------------------------------------------------------------- Serial Port Receive

// What the run thread and the reader share while a receive step runs. One receive runs at a
// time (there is one run thread); the reader alone writes data and the outcome, and the run
// thread reads them only after the reader has ended.
struct Receiver {
  port::Port port = 0;
  std::atomic<bool> stop{false};
  std::atomic<uint64_t> count{0};    // bytes kept
  std::atomic<uint64_t> arrived{0};  // bytes that came, kept or not
  std::string data;
  std::string error;  // why the reader ended early
  bool overflow = false;
};

Receiver& receiver() {
  static Receiver r;
  return r;
}

uint32_t reader(uint32_t) {
  Receiver& r = receiver();
  Progress progress;
  char buffer[kReadMost];
  while (!r.stop.load()) {
    std::string reason;
    int64_t queued = port::wait_for_input(r.port, kReaderWaitMs, &reason);
    if (queued < 0) {
      r.error = "WaitCommEvent failed: " + reason;
      return 1;
    }
    if (queued == 0) continue;
    int64_t got = port::read(r.port, buffer, std::min(size_t(queued), kReadMost), &reason);
    if (got < 0) {
      r.error = "ReadFile failed: " + reason;
      return 1;
    }
    // Once the buffer is full, what still comes is read and dropped: the line must go quiet
    // for the step to end, and the step then says that bytes were lost.
    size_t kept = std::min(size_t(got), kReceiveBytes - r.data.size());
    if (kept < size_t(got)) r.overflow = true;
    r.data.append(buffer, kept);
    r.count.store(r.data.size());
    r.arrived.fetch_add(uint64_t(got));
    if (progress.due()) shell::set_status(0, str::cat({" ", str::unum(r.data.size()), " Bytes Received..."}));
  }
  return 0;
}

// The reader ends and the port closes.
void end_receiving(Receiver& r, platform::thread::Handle thread) {
  if (run::log_level() >= 2) run::log_line("    Closing Serial Port...");
  r.stop.store(true);
  if (thread) {
    platform::thread::wait(thread, 0xFFFFFFFFu);
    platform::thread::close(thread);
  }
  port::close(r.port);
  r.port = 0;
}

// Waits once a second: until the line has been quiet for a second after the limit, the
// reader ended, or the run is asked to stop.
void wait_for_quiet_line(Receiver& r, platform::thread::Handle thread, uint64_t limit_ms) {
  const uint64_t start = platform::clock::tick_count64();
  uint64_t seen = 0;
  bool announced = false;
  for (;;) {
    bool ended = platform::thread::wait(thread, 1000);
    uint64_t count = r.arrived.load();
    if (count && !announced) {
      run::log_line("    Receiving Serial Transmission...");
      announced = true;
    }
    if (ended || run::stop_requested()) return;
    if (count == seen && platform::clock::tick_count64() - start > limit_ms) return;
    seen = count;
  }
}

int serial_port_receive(const StepCall& call) {
  const PortFields f = read_fields(call);
  std::string timeout = call.expand(call.step.timeout);
  int seconds = timeout.empty() ? 10 : str::leading_number(timeout);
  const uint64_t limit_ms = std::max<uint64_t>(1000, uint64_t(std::max(seconds, 0)) * 1000);

  Receiver& r = receiver();
  r.port = open_port(call, f, true);
  if (!r.port) return run::kFailure;
  r.stop.store(false);
  r.count.store(0);
  r.arrived.store(0);
  r.data.clear();
  r.error.clear();
  r.overflow = false;

  if (run::log_level() >= 2) run::log_line("    Create Serial Event...");
  std::string reason;
  port::WatchFailure watch = port::watch_input(r.port, &reason);
  if (watch == port::WatchFailure::kNone && run::log_level() >= 2) run::log_line("    Serial Comm Mask...");
  if (watch != port::WatchFailure::kNone) {
    end_receiving(r, 0);
    return call.fail(watch == port::WatchFailure::kEvent ? "CreateEvent failed" : "SetCommMask failed");
  }
  // What the port held before the step began is not part of this transmission. The buffers
  // are cleared once, before the reader starts: clearing them again between its reads would
  // throw away bytes that arrive in between.
  port::purge(r.port);
  if (run::log_level() >= 2) run::log_line("    Create Serial Thread...");
  platform::thread::Handle thread = platform::thread::create_suspended(reader, 0);
  if (!thread) {
    end_receiving(r, 0);
    return call.fail("Serial Port CreateThread failed");
  }
  platform::thread::resume(thread);
  if (run::log_level() >= 2) run::log_line("    Waiting for Serial Object...");
  wait_for_quiet_line(r, thread, limit_ms);
  end_receiving(r, thread);

  std::string data = std::move(r.data);
  r.data = std::string();
  run::log_line(str::cat({"    ", str::unum(data.size()), " Total bytes received during serial transmission"}));
  int saved = call.save(data);
  if (saved == run::kStop) return saved;
  if (!r.error.empty()) return call.fail(r.error);
  if (r.overflow)
    return call.fail(str::cat({"More than ", str::unum(kReceiveBytes),
                               " bytes arrived: a receive keeps at most that many; the rest was not received"}));
  return data.empty() ? call.fail("No bytes were received") : run::kSuccess;
}

// ---------------------------------------------------------------- Serial Port Send

// The bytes to send: the text, or the content of the file it names.
bool data_to_send(const StepCall& call, std::string* data) {
  *data = call.text();
  if (data->empty() || !platform::fs::exists(*data) || platform::fs::is_directory(*data)) return true;
  std::string path = std::move(*data), error;
  if (platform::fs::read_file(path, data, &error)) return true;
  call.fail(str::cat({"The file \"", path, "\" cannot be read: ", error}));
  return false;
}

int serial_port_send(const StepCall& call) {
  std::string data;
  if (!data_to_send(call, &data)) return run::kFailure;
  const PortFields f = read_fields(call);
  port::Port p = open_port(call, f, false);
  if (!p) return run::kFailure;
  run::log_line(str::cat({"    Transmitting ", str::unum(data.size()), " bytes..."}));
  // Pieces of an eighth of the baud rate (about a second of the line each), at most 512.
  const size_t piece = std::clamp<size_t>(f.settings.baud / 8, 1, kPieceMost);
  Progress progress;
  size_t sent = 0;
  while (sent < data.size()) {
    if (run::stop_requested()) {
      port::close(p);
      return call.fail(str::cat({"The transmission was stopped after ", str::unum(sent), " of ",
                                 str::unum(data.size()), " bytes"}));
    }
    if (run::log_level() >= 2) run::log_line("    Write Serial Port...");
    std::string reason;
    int64_t n = port::write(p, std::string_view(data).substr(sent, piece), &reason);
    if (n < 0) {
      port::close(p);
      return call.fail("WriteFile communication failure: " + reason);
    }
    sent += size_t(n);
    if (progress.due())
      shell::set_status(0, str::cat({" ", str::unum(sent), " Bytes Sent... ", str::num(int(sent * 100 / data.size())), "%"}));
  }
  run::log_line(str::cat({"    Transmission Complete: ", str::unum(sent), " Total Bytes"}));
  port::close(p);
  return run::kSuccess;
}

}  // namespace

int handle(const engine::StepCall& call) { return engine::dispatch_by_name(call, kActions, serial_port_send); }

}  // namespace actions::serial
