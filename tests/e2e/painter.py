"""The painter (tests/apps/painter.c) as the screen tests drive it: a window over the whole
Wine screen showing known pictures at known places on a flat background, which moves, hides
or recolours them on request and logs the mouse buttons pressed on it. Also bitmap files
written and read here, so that the tests know every pixel they search for."""

import struct
import time

from harness import win_path

WM_APP = 0x8000
MOVE, RECOLOUR, SHOW = WM_APP, WM_APP + 1, WM_APP + 2
BACKGROUND = (0x30, 0x40, 0x50)


def write_bmp(path, rows):
    """A 24-bit bitmap file from rows (top first) of (r, g, b)."""
    height, width = len(rows), len(rows[0])
    stride = (width * 3 + 3) & ~3
    data = bytearray()
    for row in reversed(rows):
        line = bytearray()
        for r, g, b in row:
            line += bytes((b, g, r))
        data += line + bytes(stride - len(line))
    header = struct.pack("<2sIHHI", b"BM", 54 + len(data), 0, 0, 54)
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 24, 0, len(data), 0, 0, 0, 0)
    path.write_bytes(header + info + bytes(data))
    return path


def read_bmp(path):
    """(bits, rows top first of (r, g, b)) of an uncompressed 16-, 24- or 32-bit bitmap file."""
    data = path.read_bytes()
    assert data[:2] == b"BM", "no bitmap file"
    offset, = struct.unpack_from("<I", data, 10)
    _, width, height, _, bits = struct.unpack_from("<IiiHH", data, 14)
    stride = (width * bits + 31) // 32 * 4
    rows = []
    for y in range(abs(height)):
        at = offset + (abs(height) - 1 - y if height > 0 else y) * stride
        row = []
        for x in range(width):
            if bits == 16:
                v, = struct.unpack_from("<H", data, at + 2 * x)
                row.append(((v >> 10 & 31) << 3, (v >> 5 & 31) << 3, (v & 31) << 3))
            else:
                p = at + x * (bits // 8)
                row.append((data[p + 2], data[p + 1], data[p]))
        rows.append(row)
    return bits, rows


def needle(size=16, seed=0):
    """A picture of many colours (no channel below 20) whose first pixel is nowhere on the
    background; another seed gives other colours."""
    return [[((x * 37 + y * 11 + seed) % 200 + 40, (x * 13 + y * 29 + seed) % 200 + 30,
              (x * 7 + y * 17 + seed) % 200 + 20) for x in range(size)] for y in range(size)]


def shifted(rows, by=8):
    """The picture with its red channel raised by `by`."""
    return [[(min(r + by, 255), g, b) for r, g, b in row] for row in rows]


def spotted(rows, count, colour=(1, 2, 3)):
    """The picture with `count` pixels (never the first) replaced by a colour."""
    out = [list(row) for row in rows]
    width = len(rows[0])
    for n in range(count):
        at = 1 + n * 3
        out[at // width][at % width] = colour
    return out


class Painter:
    """One running painter; items are given as ("show", file, x, y) or ("pixel", x, y, rrggbb),
    optionally followed by "hidden"."""

    def __init__(self, h, *items):
        self.h = h
        self.log = h.tmp / "painter.log"
        self.log.unlink(missing_ok=True)
        args = [win_path(self.log), "--background", "%02X%02X%02X" % BACKGROUND]
        for item in items:
            if item == "hidden":
                args.append("--hidden")
            elif item[0] == "show":
                args += ["--show", win_path(item[1]), item[2], item[3]]
            else:
                args += ["--pixel", item[1], item[2], item[3]]
        self.proc = h.start_app("painter", *args)
        self.hwnd = int(self.wait_for(lambda line: line.startswith("ready "))[0].split()[1])

    def lines(self):
        return self.log.read_text("latin-1").splitlines() if self.log.exists() else []

    def wait_for(self, test, timeout=30):
        deadline = time.monotonic() + timeout
        while True:
            found = [line for line in self.lines() if test(line)]
            if found:
                return found
            assert self.proc.proc.poll() is None, "the painter ended"
            assert time.monotonic() < deadline, f"the painter never logged it: {self.lines()}"
            time.sleep(0.05)

    def paints(self):
        return sum(1 for line in self.lines() if line.startswith("painted "))

    def _request(self, message, item, value):
        before = self.paints()
        self.h.post_message(self.hwnd, message, item, value)
        self.wait_for(lambda line: line == f"painted {before + 1}")

    def move(self, item, x, y):
        self._request(MOVE, item, (y << 16) | x)

    def recolour(self, item, r, g, b):
        self._request(RECOLOUR, item, r | g << 8 | b << 16)

    def show(self, item, shown=True):
        self._request(SHOW, item, 1 if shown else 0)

    def presses(self):
        return [line for line in self.lines() if line.startswith("down ")]

    def close(self):
        self.proc.kill()


def desktop(h, *args):
    """The painter's helper modes: --cursor X Y, --type TEXT HOLD_MS, --clipboard TEXT."""
    done = h.run([h._app("painter"), *map(str, args)], wine=True)
    assert done.returncode == 0, done.stderr
