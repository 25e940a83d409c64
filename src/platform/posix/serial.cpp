// Serial ports as terminal devices through termios. The line is raw (no echo, no line
// editing, no translation of line ends); reads never block (the reader waits with poll);
// writes block while flow control holds the line. One program at a time: the device is
// locked (flock) and set exclusive while open.
#include "platform/serial.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "base/str.h"

namespace platform::serial {

namespace {

std::string errno_text(int code) { return std::strerror(code); }

// "COM3" and "com3" name /dev/ttyS2; every other name is a path as it stands.
std::string device_path(std::string_view name) {
  // Only "COM" plus one to three digits is mapped, in any letter case: "com10" gives /dev/ttyS9.
  // "COM0" yields n = 0 and falls through to be used as a literal path.
  if (name.size() > 3 && str::istarts_with(name, "COM") && name.size() <= 6 &&
      name.find_first_not_of("0123456789", 3) == std::string_view::npos) {
    int n = str::leading_number(name.substr(3));
    if (n >= 1) return "/dev/ttyS" + str::num(n - 1);
  }
  // The name is cut at the first NUL byte, so the returned path is exactly what c_str() hands to
  // open. With no NUL, npos keeps the whole name.
  return std::string(name.substr(0, name.find('\0')));
}

// Only an exact match in the table is accepted, so a rate such as 14400 returns false and open
// reports kSetState.
bool speed_of(uint32_t baud, speed_t* speed) {
  static constexpr struct {
    uint32_t baud;
    speed_t speed;
  } kSpeeds[] = {
      {50, B50},         {75, B75},         {110, B110},       {134, B134},         {150, B150},
      {200, B200},       {300, B300},       {600, B600},       {1200, B1200},       {1800, B1800},
      {2400, B2400},     {4800, B4800},     {9600, B9600},     {19200, B19200},     {38400, B38400},
      {57600, B57600},   {115200, B115200}, {230400, B230400}, {460800, B460800},   {500000, B500000},
      {576000, B576000}, {921600, B921600}, {1000000, B1000000}, {1152000, B1152000},
      {1500000, B1500000}, {2000000, B2000000}, {2500000, B2500000}, {3000000, B3000000},
      {3500000, B3500000}, {4000000, B4000000},
  };
  for (const auto& s : kSpeeds)
    if (s.baud == baud) {
      *speed = s.speed;
      return true;
    }
  return false;
}

bool size_of(int data_bits, tcflag_t* size) {
  switch (data_bits) {
    case 5: *size = CS5; return true;
    case 6: *size = CS6; return true;
    case 7: *size = CS7; return true;
    case 8: *size = CS8; return true;
    default: return false;
  }
}

// The line settings on top of a raw line.
bool line_settings(termios* t, const Settings& s, std::string* reason) {
  speed_t speed;
  tcflag_t size;
  if (!speed_of(s.baud, &speed)) {
    *reason = "The device does not support " + str::unum(s.baud) + " baud";
    return false;
  }
  if (!size_of(s.data_bits, &size)) {
    *reason = "The device does not support " + str::num(s.data_bits) + " data bits";
    return false;
  }
  // The line is made raw first, so the flags below override the raw defaults rather than being
  // undone by them.
  cfmakeraw(t);
  cfsetispeed(t, speed);
  cfsetospeed(t, speed);
  // Size, parity, stop-bit and RTS/CTS bits carried over from tcgetattr are cleared here, so only
  // the choices below take effect. CLOCAL ignores the modem lines and CREAD turns on the receiver.
  t->c_cflag &= ~tcflag_t(CSIZE | PARENB | PARODD | CSTOPB | CRTSCTS);
  t->c_cflag |= size | CLOCAL | CREAD;
  t->c_iflag &= ~tcflag_t(INPCK | IXON | IXOFF | IXANY);
  // Parity 1 is odd and 2 is even (PARENB without PARODD). Any other value leaves parity off.
  if (s.parity == 1 || s.parity == 2) {
    t->c_cflag |= PARENB | (s.parity == 1 ? PARODD : 0);
    t->c_iflag |= INPCK;
  }
  if (s.two_stop_bits) t->c_cflag |= CSTOPB;
  // When software flow is off, RTS/CTS hardware flow is always set.
  if (s.software_flow) {
    t->c_iflag |= IXON | IXOFF;
    t->c_cc[VSTART] = 0x11;
    t->c_cc[VSTOP] = 0x13;
  } else {
    t->c_cflag |= CRTSCTS;
  }
  // Reads return at once with what is there.
  t->c_cc[VMIN] = 0;
  t->c_cc[VTIME] = 0;
  return true;
}

// Returns 0, the null Port, after closing any descriptor already opened.
Port fail(int fd, OpenFailure stage, OpenFailure* failed, std::string* reason, std::string why) {
  if (fd >= 0) ::close(fd);
  *failed = stage;
  *reason = std::move(why);
  return 0;
}

// A Port holds fd + 1, so 0 can mean "no port" while descriptor 0 stays representable.
int fd_of(Port port) { return int(port) - 1; }

}  // namespace

Port open(std::string_view name, bool receive, const Settings& settings, OpenFailure* failed, std::string* reason) {
  *failed = OpenFailure::kNone;
  reason->clear();
  const std::string path = device_path(name);
  // O_NONBLOCK keeps open from waiting for the carrier, and O_NOCTTY keeps the device from
  // becoming the controlling terminal.
  int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return fail(-1, OpenFailure::kOpen, failed, reason, errno_text(errno));
  if (flock(fd, LOCK_EX | LOCK_NB) != 0)
    return fail(fd, OpenFailure::kOpen, failed, reason, "The port is in use by another program");
  termios t{};
  // When isatty fails and leaves errno at 0, ENOTTY is reported instead.
  if (!isatty(fd) || tcgetattr(fd, &t) != 0)
    return fail(fd, OpenFailure::kGetTimeouts, failed, reason, errno_text(errno ? errno : ENOTTY));
  // The message from line_settings is copied into the by-value argument before fail assigns it
  // back.
  if (!line_settings(&t, settings, reason)) return fail(fd, OpenFailure::kSetState, failed, reason, *reason);
  if (tcsetattr(fd, TCSANOW, &t) != 0) return fail(fd, OpenFailure::kSetState, failed, reason, errno_text(errno));
  ioctl(fd, TIOCEXCL);
  if (!settings.software_flow) {
    // DTR on; a pseudo-terminal has no modem lines, which is no failure.
    int dtr = TIOCM_DTR;
    ioctl(fd, TIOCMBIS, &dtr);
  }
  // Sending waits for the line; receiving waits in poll and reads what is there.
  if (!receive) fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return Port(fd + 1);
}

void close(Port port) {
  if (!port) return;
  int fd = fd_of(port);
  ioctl(fd, TIOCNXCL);
  ::close(fd);
}

int64_t write(Port port, std::string_view data, std::string* reason) {
  int fd = fd_of(port);
  size_t done = 0;
  // Partial writes resume at the offset already done, and EINTR is retried. EAGAIN waits up to 100
  // ms for POLLOUT, then retries. The result is the full byte count.
  while (done < data.size()) {
    ssize_t n = ::write(fd, data.data() + done, data.size() - done);
    if (n > 0) {
      done += size_t(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      pollfd p{fd, POLLOUT, 0};
      poll(&p, 1, 100);
      continue;
    }
    *reason = n < 0 ? errno_text(errno) : "The port took no bytes";
    return -1;
  }
  return int64_t(done);
}

// Discards unread input and unsent output together.
void purge(Port port) { tcflush(fd_of(port), TCIOFLUSH); }

WatchFailure watch_input(Port, std::string*) { return WatchFailure::kNone; }

// Returns the queued byte count without waiting if data is already there. Otherwise it polls up to
// ms; a timeout or interrupted wait returns 0. A hangup or error with nothing queued returns -1.
int64_t wait_for_input(Port port, uint32_t ms, std::string* reason) {
  int fd = fd_of(port);
  int queued = 0;
  if (ioctl(fd, FIONREAD, &queued) == 0 && queued > 0) return queued;
  pollfd p{fd, POLLIN, 0};
  int n = poll(&p, 1, int(ms));
  if (n < 0) {
    if (errno == EINTR) return 0;
    *reason = errno_text(errno);
    return -1;
  }
  if (n == 0) return 0;
  // The count is queried again because poll readiness alone does not give the number of bytes.
  if (ioctl(fd, FIONREAD, &queued) == 0 && queued > 0) return queued;
  if (p.revents & (POLLHUP | POLLERR | POLLNVAL)) {
    *reason = "The line was closed at the other end";
    return -1;
  }
  return 0;
}

int64_t read(Port port, char* into, size_t size, std::string* reason) {
  for (;;) {
    ssize_t n = ::read(fd_of(port), into, size);
    if (n >= 0) return n;
    if (errno == EINTR) continue;
    // No data on the non-blocking line is reported as 0 bytes, not as an error.
    if (errno == EAGAIN || errno == EWOULDBLOCK) return 0;
    *reason = errno_text(errno);
    return -1;
  }
}

}  // namespace platform::serial
