"""The test application (tests/apps/testapp.c) as the window and menu tests drive it: a frame
titled "Zelko Test App" with known controls and a menu bar, which logs what it receives."""

import time

from harness import win_path

TITLE = "Zelko Test App"
CLASS = "ZelkoTestApp"
VARS_KEY = "HKCU\\Software\\Zelko\\UserVariables"
LOG_LEVEL = "HKCU\\Software\\Zelko\\LogLevel"

# Control identifiers.
LABEL, FIRST, SECOND, NOTES = 1100, 1101, 1102, 1103
PRESS, CHECK_A, CHECK_B, GROUP, RADIO_1, RADIO_2 = 1110, 1111, 1112, 1114, 1115, 1116
COMBO, LIST, LISTVIEW = 1120, 1121, 1130


class TestApp:
    """One running copy; .lines() is what it logged so far."""

    def __init__(self, h, name="app", *args, wait=True):
        self.h = h
        self.log = h.tmp / f"{name}.log"
        self.log.unlink(missing_ok=True)
        self.proc = h.start_app("testapp", win_path(self.log), *args)
        self.hwnd = self._ready() if wait else None

    def _ready(self, timeout=60):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            for line in self.lines():
                if line.startswith("ready "):
                    return int(line.split()[1])
            assert self.proc.proc.poll() is None, "the test application ended at start"
            time.sleep(0.05)
        raise AssertionError("the test application did not come up")

    def lines(self):
        if not self.log.exists():
            return []
        return self.log.read_bytes().decode("latin-1").splitlines()

    def wait_for(self, line, timeout=10):
        """Waits until the application logged the line; returns all lines."""
        deadline = time.monotonic() + timeout
        while True:
            lines = self.lines()
            if line in lines:
                return lines
            assert time.monotonic() < deadline, f"the application never logged {line!r}: {lines}"
            time.sleep(0.05)

    def control(self, control_id):
        """The handle of a child control."""
        for hwnd, cid, _cls, _text in self.h.children(self.hwnd):
            if cid == control_id:
                return hwnd
        raise AssertionError(f"no control {control_id}")

    def ended(self, timeout=10):
        """The exit code once the application has ended, None while it runs on."""
        deadline = time.monotonic() + timeout
        while self.proc.proc.poll() is None and time.monotonic() < deadline:
            time.sleep(0.05)
        return self.proc.proc.poll()


def variable(h, name):
    found = h.reg_query(f"{VARS_KEY}\\{name}")
    return None if found is None else found[1]


def step(h, action, **fields):
    """A step that stops the run quietly when it fails (no failure box to wait for)."""
    fields.setdefault("onfail", "Stop Silently")
    return h.step(action, **fields)


def into(h, action, name, **fields):
    """A step whose result goes to the user variable `name`."""
    return step(h, action, output="Variable", output_target=name, **fields)


def use(h, text, options, **fields):
    return step(h, "Use Window", text=text, options=options, **fields)


def run_logged(h, script, *args, level=1, timeout=60, **kw):
    """Runs a script with the run log at the given level (fresh variables)."""
    h.reg_delete(VARS_KEY, key=True)
    h.reg_set(LOG_LEVEL, "REG_DWORD", level)
    try:
        return h.zelko(script, *args, timeout=timeout, **kw)
    finally:
        h.reg_delete(LOG_LEVEL)
