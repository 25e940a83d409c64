"""Serial steps through a real line: a pair of pseudo-terminals joined by socat. The runner
opens one end as its port (natively by path; under Wine as COM5, which the Wine registry maps
to that end), and the test works the other end: it reads what the runner sends, sends what
the runner receives, and pauses the runner with XOFF.

The test also keeps the runner's end open itself (without reading it), so that the pair
stays up between the runner's steps and the line settings the runner made can be read back
with termios.
"""

import array
import atexit
import os
import select
import shutil
import subprocess
import tempfile
import termios
import threading
import time
from pathlib import Path

from harness import both, win_path

WINE_PORT = "COM5"
XON, XOFF = b"\x11", b"\x13"
RECEIVE_BOUND = 32 << 20  # the most one receive step keeps

# One folder for the line's links for the whole module: under Wine the port mapping names it,
# and changing the mapping needs a restart of the Wine server.
LINK_DIR = Path(tempfile.mkdtemp(prefix="zelko-serial-"))
atexit.register(shutil.rmtree, LINK_DIR, True)
_wine_mapped = False


def map_wine_port(h):
    """COM5 of the test run's Wine prefix names the runner's end of the line."""
    global _wine_mapped
    if _wine_mapped:
        return
    done = h.run(["reg", "add", r"HKLM\Software\Wine\Ports", "/v", WINE_PORT, "/t", "REG_SZ",
                  "/d", str(LINK_DIR / "ttyA"), "/f"], wine=True)
    assert done.returncode == 0, done.stdout + done.stderr
    # The mapping is read when the Wine server starts: restart it (kept alive as before).
    env = h.wine_environ()
    h.run(["wineserver", "-k"], env=env)
    h.run(["wineserver", "-w"], env=env)
    h.run(["wineserver", "-p"], env=env)
    # The first Wine program after the restart starts the system's services again, and they
    # keep its standard handles: let that be a program whose output goes to files, not one
    # whose pipes the harness reads to their end.
    done = h.run(["reg", "query", r"HKLM\Software\Wine\Ports", "/v", WINE_PORT], wine=True)
    assert done.returncode == 0, done.stdout + done.stderr
    _wine_mapped = True


class Line:
    def __init__(self, h):
        self.h = h
        self.a, self.b = LINK_DIR / "ttyA", LINK_DIR / "ttyB"
        for link in (self.a, self.b):
            link.unlink(missing_ok=True)
        self.socat = h.start(["socat", "-d", "-d", f"pty,raw,echo=0,link={self.a}",
                              f"pty,raw,echo=0,link={self.b}"])
        deadline = time.monotonic() + 10
        while not (self.a.exists() and self.b.exists()):
            assert time.monotonic() < deadline, "socat made no line"
            time.sleep(0.02)
        self.hold = os.open(self.a, os.O_RDWR | os.O_NOCTTY | os.O_NONBLOCK)
        self.peer = os.open(self.b, os.O_RDWR | os.O_NOCTTY | os.O_NONBLOCK)
        if not h.native:
            map_wine_port(h)

    def port(self):
        """The port name a step gives for the runner's end."""
        return str(self.a) if self.h.native else WINE_PORT

    def close(self):
        os.close(self.peer)
        os.close(self.hold)
        self.socat.kill()

    def write(self, data):
        view = memoryview(data)
        while view:
            select.select([], [self.peer], [], 5)
            try:
                n = os.write(self.peer, view)
            except BlockingIOError:
                continue
            view = view[n:]

    def read(self, size, timeout=30):
        """Exactly size bytes (fewer when the time is up)."""
        data = bytearray()
        deadline = time.monotonic() + timeout
        while len(data) < size and time.monotonic() < deadline:
            ready, _, _ = select.select([self.peer], [], [], 0.2)
            if ready:
                data += os.read(self.peer, size - len(data))
        return bytes(data)

    def read_until_quiet(self, quiet=0.5):
        data = bytearray()
        while True:
            ready, _, _ = select.select([self.peer], [], [], quiet)
            if not ready:
                return bytes(data)
            data += os.read(self.peer, 1 << 16)

    def settings(self):
        """The termios flags of the runner's end: (iflag, cflag)."""
        attrs = termios.tcgetattr(self.hold)
        return attrs[0], attrs[2]


def send_step(line, text, **fields):
    return dict(text=text, value1=line.port(), **fields)


def wait_for_log(running, text, timeout=30):
    log = running.run_dir / f"{running.exe.name.removesuffix('.exe')}Log.txt"
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        if log.exists() and text in log.read_bytes().decode("latin-1"):
            return
        if running.proc.poll() is not None:
            raise AssertionError(f"the run ended before {text!r}")
        time.sleep(0.02)
    raise AssertionError(f"no {text!r} in the log")


def failure_errors(log):
    return [line.split("Error:", 1)[1].strip() for line in log.splitlines()
            if line.startswith("Error:")]


# A failure that is reported in the log (the run is unattended, so no box waits) and the run
# goes on.
CONTINUE = {"onfail": "Display Error and Continue"}

READY = "    Waiting for Serial Object..."  # the reader runs: what comes now is received


@both
def test_send_a_text_and_a_file(h):
    line = Line(h)
    content = bytes(range(256)) * 40  # 10,240 bytes, every byte value
    (h.tmp / "payload.bin").write_bytes(content)
    payload = str(h.tmp / "payload.bin") if h.native else win_path(h.tmp / "payload.bin")
    script = h.script(
        h.step("Serial Port Send", **send_step(line, "HELLO{\\0D}{\\0A}")),
        h.step("Serial Port Send", **send_step(line, payload, value2="2400")),
    )
    running = h.zelko(script, "-L", "-U", wait=False)
    got = line.read(7 + len(content))
    result = running.wait()
    line.close()
    assert result.code == 0, result.log
    assert got == b"HELLO\r\n" + content
    assert "    Transmitting 7 bytes..." in result.log
    assert "    Transmission Complete: 10240 Total Bytes" in result.log
    # 2400 baud: pieces of 300 bytes.
    assert result.log.count("    Write Serial Port...") == 1 + 35, result.log


@both
def test_each_line_setting_reaches_the_port(h):
    line = Line(h)
    # A pseudo-terminal keeps every setting but the byte size and the parity check, which it
    # forces to 8 bits without parity: those two are only seen to be accepted.
    cases = [  # (data bits, parity, stop bits, flow) and the termios bits they give
        (dict(value3="8", value4="None", value5="1", value6="Hardware"),
         dict(parodd=False, cstopb=False, xon=False, rtscts=True)),
        (dict(value3="8", value4="odd", value5="2", value6="Hardware"),
         dict(parodd=True, cstopb=True, xon=False, rtscts=True)),
        (dict(value3="6", value4="", value5="", value6=""),
         dict(parodd=False, cstopb=False, xon=False, rtscts=True)),
        # Under Wine, hardware flow asked for on a line last set to XON/XOFF makes
        # SetCommState fail: software flow comes last.
        (dict(value3="7", value4="Even", value5="1", value6="XON"),
         dict(parodd=False, cstopb=False, xon=True, rtscts=False)),
        (dict(value3="7", value4="Odd", value5="2", value6="XON"),
         dict(parodd=True, cstopb=True, xon=True, rtscts=False)),
    ]
    for fields, want in cases:
        result = h.zelko(h.script(h.step("Serial Port Send", **send_step(line, "x", **fields))), "-L", "-U")
        assert result.code == 0, (fields, result.log)
        assert line.read(1) == b"x"
        iflag, cflag = line.settings()
        got = dict(parodd=bool(cflag & termios.PARODD), cstopb=bool(cflag & termios.CSTOPB),
                   xon=bool(iflag & termios.IXON) and bool(iflag & termios.IXOFF),
                   rtscts=bool(cflag & termios.CRTSCTS))
        if not h.native:  # the Windows build changes the handshake only for hardware flow
            got["rtscts"] = want["rtscts"] = got["rtscts"] or want["rtscts"]
        assert got == want, (fields, got)
    line.close()


@both
def test_xoff_pauses_sending_until_xon(h):
    line = Line(h)
    content = os.urandom(2 << 20)
    (h.tmp / "big.bin").write_bytes(content)
    payload = str(h.tmp / "big.bin") if h.native else win_path(h.tmp / "big.bin")
    script = h.script(h.step("Serial Port Send", **send_step(line, payload, value6="XON",
                                                               value2="115200")))
    running = h.zelko(script, "-L", "-U", wait=False, timeout=120)
    wait_for_log(running, "    Transmitting ")
    line.write(XOFF)
    before = line.read_until_quiet(0.5)
    assert len(before) < len(content), "XOFF did not pause the transmission"
    assert running.proc.poll() is None, "the step ended while the line was held"
    line.write(XON)
    after = line.read(len(content) - len(before), timeout=60)
    result = running.wait()
    line.close()
    assert result.code == 0, result.log
    assert before + after == content


@both
def test_receive_goes_on_while_bytes_come_then_ends_on_a_quiet_line(h):
    line = Line(h)
    script = h.script(h.step("Serial Port Receive", value1=line.port(), timeout="1",
                             output="File", output_target="got.bin"))
    running = h.zelko(script, "-L", "-U", wait=False)
    wait_for_log(running, READY)
    sent = b""
    for n in range(8):  # for about 2.4 s, well past the limit of 1 s, never quiet for a second
        chunk = f"chunk {n}\r\n".encode() + bytes([n, 0, 0x13, 0x11, 255])
        line.write(chunk)
        sent += chunk
        time.sleep(0.3)
    result = running.wait()
    line.close()
    assert result.code == 0, result.log
    assert (result.dir / "got.bin").read_bytes() == sent
    assert "    Receiving Serial Transmission..." in result.log
    assert f"    {len(sent)} Total bytes received during serial transmission" in result.log


@both
def test_receive_waits_the_default_ten_seconds_and_nothing_fails(h):
    line = Line(h)
    script = h.script(
        h.step("Serial Port Receive", value1=line.port(), output="File", output_target="got.bin"),
        h.step("Serial Port Receive", value1=line.port(), timeout="0", **CONTINUE),
    )
    running = h.zelko(script, "-L", "-U", wait=False)
    wait_for_log(running, READY)
    line.write(b"early ")
    time.sleep(4)  # a quiet line within the limit does not end the step
    line.write(b"late")
    result = running.wait()
    line.close()
    assert result.code == 0, result.log
    assert (result.dir / "got.bin").read_bytes() == b"early late"
    assert failure_errors(result.log) == ["No bytes were received"], result.log


@both
def test_receiving_more_than_the_bound_fails_clearly(h):
    line = Line(h)
    script = h.script(h.step("Serial Port Receive", value1=line.port(), timeout="1",
                             output="File", output_target="got.bin", **CONTINUE))
    running = h.zelko(script, "-L", "-U", wait=False, timeout=300)
    wait_for_log(running, READY)
    stop = threading.Event()
    counters = array.array("I", range(1 << 20))  # 4 MiB of numbered words: a lost or
    counters.byteswap()                           # doubled piece shows
    pattern = memoryview(counters.tobytes())
    sent = bytearray()

    def stream():  # 100 MB, then the line goes quiet
        while len(sent) < (100 << 20) and not stop.is_set():
            _, ready, _ = select.select([], [line.peer], [], 0.2)
            if ready:
                try:
                    piece = pattern[len(sent) % len(pattern):]
                    sent.extend(piece[:os.write(line.peer, piece)])
                except BlockingIOError:
                    pass

    writer = threading.Thread(target=stream)
    writer.start()
    try:
        result = running.wait()
    finally:
        stop.set()
        writer.join()
        line.close()
    assert result.code == 0, result.log[-2000:]
    got = (result.dir / "got.bin").read_bytes()
    assert len(got) == RECEIVE_BOUND
    assert got == bytes(sent[:RECEIVE_BOUND]), got[:16].hex()
    assert len(sent) >= 100 << 20
    # The step ran its course once: it was not ended early and started again.
    assert result.log.count("    Opening Serial Port on") == 1, result.log[-2000:]
    assert failure_errors(result.log) == [
        f"More than {RECEIVE_BOUND} bytes arrived: a receive keeps at most that many; "
        "the rest was not received"], result.log[-2000:]


@both
def test_ports_that_cannot_be_opened(h):
    missing = str(h.tmp / "no-such-port") if h.native else "COM9"
    script = h.script(
        h.step("Serial Port Send", text="x", value1=missing + ":", **CONTINUE),
        h.step("Set Variable", text="P" * 5000, output="Variable", output_target="%longport"),
        h.step("Serial Port Receive", value1="%longport", **CONTINUE),
    )
    result = h.zelko(script, "-L", "-U")
    assert result.code == 0, result.log
    opened = "CreateFile (Open Port) failed"
    errors = failure_errors(result.log)
    assert errors == [opened, opened], result.log
    assert f"    Opening Serial Port on {missing}...  9600, 8, None, 1, Hardware" in result.log
