"""Runs killed at random points, as a crash or an impatient user would end them: afterwards
every file the run wrote is whole (its old or its new version), every variable holds its old
or its new value, the next start removes the temporary files the killed run left, and keys and
mouse buttons the killed run held down are let go.

The kill points are random from a seed: ZELKO_KILL_SEED=N repeats a run's points (every failure
names the seed it ran with), ZELKO_KILL_POINTS=N asks for more or fewer of them (20 natively
and 4 under Wine unless told).
"""

import configparser
import json
import os
import random
import re
import subprocess
import time
from pathlib import Path

from harness import WINE, native_only, read_log, win_path, wine_only
from inputprobe import Probe, input_state

VARS_KEY = "HKCU\\Software\\Zelko\\UserVariables"
SYSTEM_PYTHON = "/usr/bin/python3"  # Debian's, which has xlrd
TAB, CRLF = "{\\09}", "{\\0D}{\\0A}"

SEED_TEXT = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ-_"  # 64 bytes
DOUBLINGS = 12  # "big" grows to 64 * 4096 = 256 KiB, written whole to files and variables
MIDDLE = "m" * 3000  # an INI value, and a variable past the registry's large-value limit
CELL = "c" * 250  # a workbook cell holds at most 255 characters
ALL_HELD = ("ctrl", "shift", "left")

# The names a run gives its temporaries: "<target>.~zk<pid>-<n>", a PDF's "<target>~" and the
# embedded files' "_ZK...", and the list of what a running program holds, "zelko-<pid>.left".
TEMPORARY = re.compile(r"\.~zk\d+-\d+$|~$|^_ZK|^zelko-\d+\.left$")


def seed():
    text = os.environ.get("ZELKO_KILL_SEED", "")
    return int(text) if text.isdigit() else random.SystemRandom().randrange(1, 1 << 31)


def variable(h, name):
    found = h.reg_query(f"{VARS_KEY}\\{name}")
    return None if found is None else found[1]


def leftovers(*folders):
    """Every temporary-looking file in these folders and the folders below them."""
    found = []
    for folder in folders:
        for path in folder.rglob("*"):
            if path.is_file() and TEMPORARY.search(path.name):
                found.append(path)
    return sorted(found)


class Work:
    """The folder a killed run writes to, the script it runs, and the checks of what it left."""

    def __init__(self, h):
        self.h = h
        self.dir = h.tmp / "work"
        self.temp = h.tmp / "temp"  # the runner's temporary folder (TMPDIR natively)
        for folder in (self.dir, self.dir / "copy", self.temp):
            folder.mkdir(parents=True, exist_ok=True)
        self.big = SEED_TEXT * (1 << DOUBLINGS)

    def path(self, name):
        p = self.dir / name
        return str(p) if self.h.native else win_path(p)

    def script(self):
        h, p = self.h, self.path
        steps = [h.step("Set Variable", text=SEED_TEXT, output="Variable", output_target="big")]
        steps += [h.step("Set Variable", text="%big%big", output="Variable", output_target="big")
                  for _ in range(DOUBLINGS)]
        steps += [
            h.step("Set Variable", text=MIDDLE, output="Variable", output_target="middle"),
            h.step("Start 'For' Loop", text="100000", value1="1", value2="1", output="Variable",
                   output_target="i"),
            h.step("Write/Create File", value1=p("data.txt"), options="Erase", text="v%i;%big;v%i"),
            # Over 1 MiB: the registry value refers to a side file that holds the text.
            h.step("Set Variable", text="v%i;%big%big%big%big;v%i", output="Variable",
                   output_target="state"),
            h.step("Set Variable", text="%i", output="Variable", output_target="count"),
            h.step("Create Workbook", value1=p("book.xls"),
                   text=f"v%i{TAB}%i{CRLF}{CELL}{TAB}v%i"),
            h.step("Write INI Data", value1=p("set.ini"), value2="Main", value3="Key",
                   text="v%i;%middle;v%i"),
            h.step("Write INI Data", value1=p("set.ini"), value2="Main", value3="Count", text="%i"),
            h.step("Create Adobe PDF", value1=p("doc.pdf"), text="Version %i{\\0D}{\\0A}%middle"),
            h.step("Copy File", value1=p("data.txt"), text=p("copy")),
            # An embedded file, extracted to the temporary folder for the step.
            h.step("Copy File", value1="payload.dat", text=p("copy"), embedded_ID_1="5"),
            h.step("NEXT LOOP"),
        ]
        return h.script(*steps)

    def start(self):
        env = {"TMPDIR": str(self.temp)} if self.h.native else None
        payload = self.h.tmp / "payload.dat"
        if not payload.exists():
            payload.write_bytes(self.big.encode() * 4)
        return self.h.zelko(self.script(), timeout=120, wait=False, env=env, packed=True,
                            embed={5: payload})

    def side_file(self, value):
        """A registry value's text, read from its side file when it refers to one."""
        if not value.startswith("FILE::"):
            return value
        name = value[len("FILE::"):]
        if not self.h.native:
            drive, rest = name[0].lower(), name[2:].replace("\\", "/")
            root = "/" if drive == "z" else f"{WINE.ensure()['WINEPREFIX']}/drive_{drive}"
            name = root.rstrip("/") + "/" + rest.lstrip("/")
        return Path(name).read_bytes().decode("latin-1")

    def versioned(self, what, text, middle):
        """The version number a whole "v<n>;<middle>;v<n>" text carries; fails on anything else."""
        m = re.fullmatch(r"v(\d+);(.*);v(\d+)", text, re.S)
        assert m and m.group(1) == m.group(3) and m.group(2) == middle, \
            f"{what} is not whole: {len(text)} bytes, {text[:40]!r}...{text[-40:]!r}"
        return int(m.group(1))

    def check(self, note):
        """Checks every file and variable; returns what was seen, for the counts."""
        seen = {}
        data = self.dir / "data.txt"
        if data.exists():
            seen["file"] = self.versioned("data.txt", data.read_text("latin-1"), self.big)
        copy = self.dir / "copy" / "data.txt"
        if copy.exists():
            self.versioned("copy/data.txt", copy.read_text("latin-1"), self.big)
        payload = self.dir / "copy" / "payload.dat"
        if payload.exists():
            assert payload.read_bytes() == (self.h.tmp / "payload.dat").read_bytes(), \
                "copy/payload.dat is not whole"
        big = variable(self.h, "big")
        if big is not None:
            assert big in [SEED_TEXT * (1 << n) for n in range(DOUBLINGS + 1)], \
                f"the variable big is not whole: {len(big)} bytes"
        state = variable(self.h, "state")
        if state is not None:
            seen["variable"] = self.versioned("the variable state", self.side_file(state), self.big * 4)
            count = variable(self.h, "count")
            assert count is not None and count.isdigit(), f"the variable count is {count!r}"
        book = self.dir / "book.xls"
        if book.exists():
            cells = xlrd_cells(book)
            n = self.versioned("book.xls", f"{cells['A1']};{MIDDLE};{cells['B2']}", MIDDLE)
            assert cells["A2"] == CELL, "book.xls: A2 is not whole"
            assert cells["B1"] == float(n), f"book.xls: B1 {cells['B1']!r} is not {n}"
        ini = self.dir / "set.ini"
        if ini.exists():
            parser = configparser.ConfigParser(interpolation=None)
            parser.read_string(ini.read_text("latin-1"))
            self.versioned("set.ini", parser["Main"]["Key"], MIDDLE)
        pdf = self.dir / "doc.pdf"
        if pdf.exists():
            done = subprocess.run(["qpdf", "--check", str(pdf)], capture_output=True, text=True)
            assert done.returncode == 0, f"doc.pdf is damaged: {done.stdout[-300:]}"
        note(f"  seen {seen}")
        return seen


def xlrd_cells(path):
    """{ref: value} of the first sheet as xlrd reads it (it fails on a damaged file)."""
    code = r"""
import json, sys, xlrd
book = xlrd.open_workbook(sys.argv[1], encoding_override="cp1252")
sheet = book.sheet_by_index(0)
print(json.dumps({xlrd.cellname(r, c): sheet.cell(r, c).value
                  for r in range(sheet.nrows) for c in range(sheet.ncols)}))
"""
    done = subprocess.run([SYSTEM_PYTHON, "-c", code, str(path)], capture_output=True, text=True,
                          timeout=60)
    assert done.returncode == 0, f"{path.name} does not open: {done.stderr.strip()[-300:]}"
    return json.loads(done.stdout)


def kill_now(h, run):
    """Ends the runner at once: SIGKILL natively, TerminateProcess under Wine."""
    if h.native:
        run.proc.kill()
    else:
        h.run(["taskkill", "/F", "/IM", run.exe.name], wine=True)
    try:
        return run.wait(30)
    except Exception:  # a run that ended by itself or a slow Wine: it is over either way
        run.kill()
        return None


def wine_temp_folders(h):
    """The temporary folders of the Wine prefix (the runner's lists live there)."""
    users = Path(WINE.ensure()["WINEPREFIX"]) / "drive_c" / "users"
    return [p for p in users.glob("*/**/Temp") if p.is_dir()] if users.exists() else []


def wait_for_list(work, run, timeout=60):
    """Natively: waits until the run's list of leftovers exists, which it makes at its first
    temporary, in the loop."""
    path = work.temp / f"zelko-{run.proc.pid}.left"
    deadline = time.monotonic() + timeout
    while not path.exists() and run.proc.poll() is None:
        assert time.monotonic() < deadline, "the run never reached its loop"
        time.sleep(0.01)


def kill_at_random_points(h, points, earliest, latest):
    """Starts the work run `points` times and kills it at a random time; after each kill a
    short run starts (and ends), and then every file and value must be whole and nothing of
    the killed run left. Natively one kill in five comes `earliest` to `latest` seconds after
    the start, the others as long after the run reached its loop (whatever the machine's
    load); under Wine every kill comes that long after the start. Returns the counts, which
    go to the harness log."""
    s = seed()
    rng = random.Random(s)
    work = Work(h)
    h.reg_delete(VARS_KEY, key=True)
    temps = [work.temp] if h.native else wine_temp_folders(h)
    env = {"TMPDIR": str(work.temp)} if h.native else None
    counts = {"points": 0, "left temporaries": 0, "left a list": 0, "files": set(),
              "variables": set()}
    for point in range(points):
        in_loop = h.native and rng.random() >= 0.2
        delay = rng.uniform(earliest, latest)
        when = f"{delay:.3f} s after {'the loop began' if in_loop else 'the start'}"
        h.note(f"kill point {point + 1}/{points} {when} (seed {s})")
        run = work.start()
        if in_loop:
            wait_for_list(work, run)
        time.sleep(delay)
        kill_now(h, run)
        left = leftovers(work.dir, *temps)
        h.note(f"  left by the kill: {[p.name for p in left]}")
        try:
            assert h.zelko(h.script(h.step("Set Variable", text="%count", output="Variable",
                                           output_target="seen")), env=env).code == 0
            seen = work.check(h.note)
            remaining = leftovers(work.dir, *temps)
            assert not remaining, f"not removed at the next start: {remaining}"
        except AssertionError as failure:
            raise AssertionError(f"seed {s}, kill point {point + 1} {when}: {failure}") from None
        counts["points"] += 1
        counts["left temporaries"] += any(not p.name.endswith(".left") for p in left)
        counts["left a list"] += any(p.name.endswith(".left") for p in left)
        counts["files"].add(seen.get("file"))
        counts["variables"].add(seen.get("variable"))
    versions = sorted(v for v in counts["files"] if v is not None)
    summary = (f"seed {s}: {counts['points']} kill points, {counts['left temporaries']} left "
               f"temporaries, {counts['left a list']} left a list; {len(versions)} file "
               f"versions seen ({versions[:5]}...{versions[-3:]}), killed before the first write "
               f"{None in counts['files']}")
    h.note(summary)
    return counts


@native_only
def test_killed_runs_leave_whole_files_and_values_natively(h):
    points = int(os.environ.get("ZELKO_KILL_POINTS", "20"))
    counts = kill_at_random_points(h, points, 0.0, 0.6)
    # The points reached the loop: some kill found files and values written.
    assert len(counts["files"] - {None}) > 1


@wine_only
def test_killed_runs_leave_whole_files_and_let_go_of_keys_under_wine(h):
    kill_at_random_points(h, int(os.environ.get("ZELKO_KILL_POINTS", "4")), 1.5, 4.0)
    # Keys and a mouse button held down when the run is killed are let go by the next start.
    probe = Probe(h)  # a window with the focus, which the keys go to
    left, top, _, _ = probe.area
    # The click first: a click that gives the probe the focus makes Wine take the modifier
    # keys' state afresh from the X server, which knows nothing of them.
    run = h.zelko(h.script(
        h.step("Mouse Click", text=f"{left + 20},{top + 20}", options="Left,Down"),
        h.step("Type", text="{ControlDown}{ShiftDown}"),
        h.step("Delay", timeout="60"),
    ), "-L", timeout=120, wait=False)
    deadline = time.monotonic() + 60
    while "Duration: 60 second(s)" not in read_log(run.run_dir, run.exe):
        assert time.monotonic() < deadline, "the run never reached its delay"
        time.sleep(0.1)
    wait_for_input(h, lambda state: all(state[k] for k in ALL_HELD), "held before the kill")
    kill_now(h, run)
    time.sleep(1)
    state = input_state(h)
    assert all(state[k] for k in ALL_HELD), f"the kill itself let go: {state}"
    assert h.zelko(h.script(h.step("Set Variable", text="1", output="Variable",
                                   output_target="done"))).code == 0
    wait_for_input(h, lambda state: not any(state[k] for k in ALL_HELD), "let go after the next start")
    probe.close()


def wait_for_input(h, test, what, timeout=5):
    """Waits until the desktop's key and button state passes the test (it follows injected
    input with a short delay)."""
    deadline = time.monotonic() + timeout
    while not test(state := input_state(h)):
        assert time.monotonic() < deadline, f"never {what}: {state}"
        time.sleep(0.1)
