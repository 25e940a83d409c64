"""The input probe (tests/apps/inputprobe.c) driven from a test: a window with an edit control
that has the focus and a click area, both logging what they receive."""

import time

from harness import APPS, unansi, win_path

WM_CLOSE = 0x0010


class Probe:
    """A running probe. Its log lines are READY, KEYDOWN/KEYUP vk, TEXT hex, DOWN/UP/DBLCLK
    button x y and WHEEL delta x y (screen pixels)."""

    def __init__(self, h):
        self.h = h
        self.log = h.tmp / "probe.log"
        self.log.unlink(missing_ok=True)
        self.proc = h.start([APPS / "inputprobe.exe", win_path(self.log)], wine=True)
        ready = self.wait_for(lambda line: line.startswith("READY"), what="the probe window")
        fields = ready.split()
        self.hwnd, self.edit = int(fields[1]), int(fields[2])
        self.area = tuple(int(v) for v in fields[3:7])  # left, top, right, bottom

    def lines(self):
        if not self.log.exists():
            return []
        return self.log.read_text(encoding="latin-1").splitlines()

    def events(self, *kinds):
        """The log lines of these kinds (all but READY and TEXT when none are named)."""
        wanted = kinds or ("KEYDOWN", "KEYUP", "DOWN", "UP", "DBLCLK", "WHEEL")
        return [line for line in self.lines() if line.split()[0] in wanted]

    def text(self):
        """The edit control's text after its last change."""
        texts = [line[5:] for line in self.lines() if line.startswith("TEXT")]
        return unansi(bytes.fromhex(texts[-1])) if texts else ""

    def wait_for(self, test, timeout=10, what="a probe line"):
        deadline = time.monotonic() + timeout
        while True:
            for line in self.lines():
                if test(line):
                    return line
            if time.monotonic() >= deadline:
                raise AssertionError(f"the probe never logged {what}: {self.lines()[-12:]}")
            time.sleep(0.05)

    def close(self):
        self.h.post_message(self.hwnd, WM_CLOSE)
        self.proc.wait(10)


def input_state(h):
    """The keys and mouse buttons down now on the Wine desktop, and the cursor position:
    {'ctrl': 0, 'shift': 0, 'alt': 0, 'win': 0, 'left': 0, 'right': 0, 'middle': 0,
    'cursor': (x, y)}."""
    done = h.run([APPS / "inputprobe.exe", "--state"], wine=True)
    state = {}
    for line in done.stdout.split():
        name, _, value = line.partition("=")
        state[name] = tuple(int(v) for v in value.split(",")) if "," in value else int(value)
    return state


def keys_down(h):
    """The names of the keys and buttons that are down now."""
    return [name for name, value in input_state(h).items() if name != "cursor" and value]
