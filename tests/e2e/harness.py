"""End-to-end test harness: runs the Zelko runner on real scripts, natively or under Wine.

A test is a function `test_*(h)` in tests/e2e/test_*.py; tests/e2e/run.py gives it a fresh
Harness `h`. Tests run under Wine unless marked @native_only or @both; @pending("reason")
marks a test of behaviour that is not built yet.

Text handed to the runner (scripts, settings files, command lines) is 8-bit text in the ANSI
code page (Windows-1252); any Latin-1 text encodes to the same bytes. Text read back (logs,
registry values, box texts) is decoded the same way.
"""

import atexit
import codecs
import os
import re
import shutil
import signal
import subprocess
import tempfile
import time
from dataclasses import dataclass
from pathlib import Path

import native_registry

ROOT = Path(__file__).resolve().parents[2]
E2E_DIR = ROOT / "tests" / "e2e"
WINEENV = E2E_DIR / "wineenv.sh"
BUILD_NATIVE = Path(os.environ.get("ZELKO_BUILD_NATIVE", ROOT / "build" / "native"))
BUILD_WIN32 = Path(os.environ.get("ZELKO_BUILD_WIN32", ROOT / "build" / "win32"))
APPS = BUILD_WIN32 / "tests" / "apps"


# ---------------------------------------------------------------- marks


def wine_only(fn):
    """Run the test under Wine only (the default)."""
    fn.zelko_modes = ("wine",)
    return fn


def native_only(fn):
    """Run the test with the native Linux build only."""
    fn.zelko_modes = ("native",)
    return fn


def both(fn):
    """Run the test twice: once natively (h.native is True), once under Wine."""
    fn.zelko_modes = ("native", "wine")
    return fn


def pending(reason):
    """The test covers behaviour that is not built yet: a failure is counted as pending."""

    def mark(fn):
        fn.zelko_pending = reason
        return fn

    return mark


def modes_of(fn):
    return getattr(fn, "zelko_modes", ("wine",))


class HarnessError(Exception):
    """The harness itself could not do what a test asked (missing build, Wine would not start)."""


class HarnessTimeout(Exception):
    """A program the test started did not end in time."""


# ---------------------------------------------------------------- text


def _ansi_tables():
    undefined = {0x81, 0x8D, 0x8F, 0x90, 0x9D}
    decoding = "".join(
        chr(b) if b in undefined else bytes([b]).decode("cp1252") for b in range(256)
    )
    encoding = {ord(ch): b for b, ch in enumerate(decoding)}
    # Latin-1 text keeps its bytes even where Windows-1252 puts other characters.
    for b in range(0x80, 0xA0):
        encoding.setdefault(b, b)
    return decoding, encoding


_ANSI_DECODING, _ANSI_ENCODING = _ansi_tables()


def ansi(text):
    """Text as the 8-bit bytes a Windows program reads (bytes pass through)."""
    if isinstance(text, bytes):
        return text
    out = bytearray()
    for ch in text:
        code = _ANSI_ENCODING.get(ord(ch))
        if code is None:
            raise ValueError(f"{ch!r} has no byte in the ANSI code page")
        out.append(code)
    return bytes(out)


def unansi(data):
    return codecs.charmap_decode(data, "strict", _ANSI_DECODING)[0]


def _escape(text):
    return str(text).replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;")


def _escape_attr(text):
    return _escape(text).replace('"', "&quot;")


def win_path(path):
    """The Windows name of a Linux path under Wine (drive Z: is the Linux root)."""
    return "Z:" + str(Path(path).resolve()).replace("/", "\\")


def command_line(args):
    """Arguments joined into one command-line text as the runner receives it on both builds:
    blanks between, and double quotes around an argument with a blank but no quote."""
    parts = []
    for arg in args:
        arg = str(arg)
        parts.append(f'"{arg}"' if " " in arg and '"' not in arg else arg)
    return " ".join(parts)


# ---------------------------------------------------------------- the Wine desktop


class WineEnv:
    """One private Wine desktop for the whole test run, started on first use."""

    KEYS = ("ZELKO_WINEENV_DIR", "DISPLAY", "WINEPREFIX", "WINEDEBUG", "WINEDLLOVERRIDES")

    def __init__(self):
        self.vars = None
        self.owned = False

    def ensure(self):
        if self.vars:
            return self.vars
        if os.environ.get("ZELKO_WINEENV_DIR"):
            # Started by the caller (scripts/test.sh), who also ends it.
            self.vars = {k: os.environ[k] for k in self.KEYS if k in os.environ}
            return self.vars
        if not shutil.which("wine") or not shutil.which("Xvfb"):
            raise HarnessError("wine or Xvfb is missing: run scripts/setup.sh")
        started = subprocess.run(
            ["bash", str(WINEENV), "start", str(BUILD_WIN32)],
            stdout=subprocess.PIPE, stdin=subprocess.DEVNULL, text=True, timeout=600,
        )
        if started.returncode != 0:
            raise HarnessError("the Wine environment did not start (see wineenv lines above)")
        self.vars = dict(line.split("=", 1) for line in started.stdout.splitlines() if "=" in line)
        self.owned = True
        atexit.register(self.stop)
        return self.vars

    def stop(self):
        if self.owned and self.vars:
            subprocess.run(["bash", str(WINEENV), "stop", self.vars["ZELKO_WINEENV_DIR"]],
                           stdin=subprocess.DEVNULL)
        self.vars = None
        self.owned = False


WINE = WineEnv()


# ---------------------------------------------------------------- results


@dataclass
class Result:
    code: int  # the exit code; under Wine the full 32-bit value, signed
    log: str  # the run log beside the executable, '' when there is none
    stdout: str
    stderr: str
    dir: Path  # the folder the program ran in
    new_log: str = ""  # the part of the log this run wrote (the log grows across runs)

    def __repr__(self):
        return f"Result(code={self.code}, dir={self.dir})"


@dataclass
class Window:
    hwnd: int
    pid: int
    visible: bool
    cls: str
    title: str


def _signed32(value):
    value &= 0xFFFFFFFF
    return value - (1 << 32) if value & 0x80000000 else value


def _unescape_field(text):
    table = {"\\": "\\", "t": "\t", "r": "\r", "n": "\n"}
    return re.sub(r"\\(.)", lambda m: table.get(m.group(1), m.group(0)), text)


def read_log(run_dir, exe):
    """The run log beside an executable: Task.exe logs to TaskLog.txt."""
    stem = exe.name[:-4] if exe.name.lower().endswith(".exe") else exe.name
    for name in (stem + "Log.txt", "Log.txt"):
        path = run_dir / name
        if path.exists():
            return unansi(path.read_bytes())
    return ""


def _read_back(file):
    """All that a program wrote to a temporary output file."""
    file.seek(0)
    return file.read()


class Started:
    """A program started in the background; the test acts while it runs."""

    def __init__(self, harness, proc, what, timeout=60):
        self.h = harness
        self.proc = proc
        self.what = what
        self.timeout = timeout

    def _communicate(self, timeout):
        timeout = self.timeout if timeout is None else timeout
        try:
            out, err = self.proc.communicate(timeout=timeout)
        except subprocess.TimeoutExpired:
            self.kill()
            try:
                out, err = self.proc.communicate(timeout=10)
            except subprocess.TimeoutExpired as still:
                # A program the killed one started (under Wine: the desktop or the services
                # process) can keep its pipes open for good: take what came and stop reading.
                out, err = still.output or b"", still.stderr or b""
                for pipe in (self.proc.stdout, self.proc.stderr):
                    if pipe is not None:
                        pipe.close()
            self.h.note(f"TIMEOUT after {timeout} s: {self.what}")
            self.h.note_output(out, err)
            self.partial_output = out
            raise HarnessTimeout(f"{self.what} did not end within {timeout} s") from None
        self.h.note(f"exit {self.proc.returncode}: {self.what}")
        self.h.note_output(out, err)
        return out, err

    def wait(self, timeout=None):
        """Waits for the end and returns the completed process (output as text)."""
        out, err = self._communicate(timeout)
        return subprocess.CompletedProcess(self.proc.args, self.proc.returncode, unansi(out),
                                           unansi(err))

    def kill(self):
        if self.proc.poll() is None:
            self.proc.kill()


class Running(Started):
    """A run of the runner started with wait=False."""

    def __init__(self, harness, proc, what, run_dir, exe, code_file, timeout, log_before):
        super().__init__(harness, proc, what, timeout)
        self.run_dir = run_dir
        self.exe = exe
        self.code_file = code_file
        self.log_before = log_before
        self.result = None

    def wait(self, timeout=None):
        """Waits for the end of the run and returns its Result."""
        if self.result is None:
            out, err = self._communicate(timeout)
            log = read_log(self.run_dir, self.exe)
            new_log = log[len(self.log_before):] if log.startswith(self.log_before) else log
            self.result = Result(self._exit_code(), log, unansi(out), unansi(err), self.run_dir,
                                 new_log)
        return self.result

    def _exit_code(self):
        if self.code_file and self.code_file.exists():
            text = self.code_file.read_text().strip()
            if text.isdigit():
                return _signed32(int(text))
        return self.proc.returncode



class BoxAnswer(Started):
    PRESSED = "<pressed>\n"

    def wait(self, timeout=None):
        """(exit code, text of the box it answered): 0 answered, 1 no box came in time."""
        try:
            out, _ = self._communicate(timeout)
            code = self.proc.returncode
        except HarnessTimeout:
            # Under a heavy load the answering program was seen to press the button, see the
            # box close, and then not end: what it printed says whether its work was done.
            out = self.partial_output
            if not unansi(out).replace("\r\n", "\n").endswith(self.PRESSED):
                raise
            self.h.note(f"{self.what}: pressed, but the program did not end")
            code = 0
        text = unansi(out).replace("\r\n", "\n")
        if text.endswith(self.PRESSED):
            text = text[:-len(self.PRESSED)]
        return code, text[:-1] if text.endswith("\n") else text


# ---------------------------------------------------------------- the harness


STEP_FIELDS = ("text", "options", "timeout", "data", *(f"value{i}" for i in range(1, 9)),
               "custom")
STEP_TRAILER = ("comment", "status", "indents")
STEP_NAMED = set(STEP_FIELDS) | set(STEP_TRAILER) | {
    "output", "output_target", "onfail", "onfail_target", "onfail_image", "onfail_log"}

_TIME_PATTERNS = [
    # run header: TIME:   9:05:03 on Friday, 12 December 2025
    (re.compile(r"^TIME:   \d{1,2}:\d\d:\d\d on [^\r\n]*", re.M), "TIME:   <TIME>"),
    # high log level step lines: [STEP 3] (09:05:03.0042):
    (re.compile(r"(\[STEP \d+\] )\(\d\d:\d\d:\d\d\.\d+\)"), r"\1(<TIME>)"),
    # run summary
    (re.compile(r" at \d{1,2}:\d\d:\d\d   ELAPSED TIME: .*?   STEPS RUN:"),
     " at <TIME>   ELAPSED TIME: <ELAPSED>   STEPS RUN:"),
    # failure report (tabs are logged as blanks)
    (re.compile(r"^Time: \d\d:\d\d\b", re.M), "Time: <TIME>"),
    # failure screenshot names
    (re.compile(r"FAILURE \d{4}-\d\d-\d\d_\d{6}\.bmp"), "FAILURE <TIME>.bmp"),
]


class Harness:
    def __init__(self, name, tmp, native=False):
        self.name = name
        self.native = native
        self.tmp = Path(tmp)
        self.tmp.mkdir(parents=True, exist_ok=True)
        self.root = ROOT
        self.build_native = BUILD_NATIVE
        self.build_win32 = BUILD_WIN32
        self.log_path = self.tmp / "harness.log"
        self._log = open(self.log_path, "a", encoding="utf-8", errors="replace")
        self._started = []
        self.native_registry = native_registry.NativeRegistry(self)

    # ------------------------------------------------------------ notes

    def note(self, text):
        self._log.write(f"[{time.strftime('%H:%M:%S')}] {text}\n")
        self._log.flush()

    def note_output(self, out, err):
        for label, data in (("stdout", out), ("stderr", err)):
            if data:
                text = unansi(data) if isinstance(data, bytes) else data
                self.note(f"  {label}:\n" + text[-4000:].rstrip())

    def close(self, keep):
        for running in self._started:
            running.kill()
            try:
                running.proc.wait(timeout=10)
            except subprocess.TimeoutExpired:
                pass
        self._log.close()
        if not keep:
            shutil.rmtree(self.tmp, ignore_errors=True)

    # ------------------------------------------------------------ scripts

    def step(self, action, **fields):
        """One <step> element: tag per field, children indented by a tab, CR LF line ends."""
        lines = ["<step>", f"\t<action>{_escape(action)}</action>"]
        for name in STEP_FIELDS:
            if name in fields:
                lines.append(f"\t<{name}>{_escape(fields[name])}</{name}>")
        if "output" in fields or "output_target" in fields:
            lines.append(f'\t<output value="{_escape_attr(fields.get("output_target", ""))}">'
                         f'{_escape(fields.get("output", ""))}</output>')
        if any(k in fields for k in ("onfail", "onfail_target", "onfail_image", "onfail_log")):
            lines.append(f'\t<onfail value="{_escape_attr(fields.get("onfail_target", ""))}"'
                         f' image="{_escape_attr(fields.get("onfail_image", 0))}"'
                         f' log="{_escape_attr(fields.get("onfail_log", 0))}">'
                         f'{_escape(fields.get("onfail", ""))}</onfail>')
        for name in STEP_TRAILER:
            if name in fields:
                lines.append(f"\t<{name}>{_escape(fields[name])}</{name}>")
        # Any other field (recording, embedded_ID_1 ...) is written as its own tag.
        for name, value in fields.items():
            if name not in STEP_NAMED:
                lines.append(f"\t<{name}>{_escape(value)}</{name}>")
        lines.append("</step>")
        return "\r\n".join(lines)

    def script(self, *steps):
        """A whole script: the steps inside a <Zelko> root, indented by a tab."""
        body = []
        for step in steps:
            for line in step.replace("\r\n", "\n").split("\n"):
                body.append("\t" + line)
        return "\r\n".join(["<Zelko>", *body, "</Zelko>"]) + "\r\n"

    @staticmethod
    def mask_times(text):
        """The text with time stamps and durations replaced by fixed tokens."""
        for pattern, token in _TIME_PATTERNS:
            text = pattern.sub(token, text)
        return text

    # ------------------------------------------------------------ running the runner

    def _runner(self, native):
        path = self.build_native / "zelko" if native else self.build_win32 / "zelko.exe"
        if not path.exists():
            preset = "native" if native else "win32"
            raise HarnessError(f"{path} is missing: cmake --preset {preset} && "
                               f"cmake --build build/{preset} -j2")
        return path

    def _place_script(self, script, run_dir):
        """The script file to run: text goes to run/script.zks, a path is used as it is."""
        if isinstance(script, bytes) or (isinstance(script, str) and
                                         ("<" in script or "\n" in script or not script)):
            path = run_dir / "script.zks"
            path.write_bytes(ansi(script))
            return path
        path = Path(script)
        if not path.is_absolute():
            path = (Path.cwd() / path).resolve()
        if not path.exists():
            raise HarnessError(f"no script file {path}")
        return path

    def _pack(self, script_path, run_dir, native, embed=None):
        zelkoc = self.build_native / "zelkoc"
        runner = self._runner(native)
        out = run_dir / ("Task" if native else "Task.exe")
        embedded = [arg for number, path in (embed or {}).items()
                    for arg in ("--embed", f"{number}={path}")]
        packed = self.run([zelkoc, "pack", script_path, "-o", out, "--runner", runner, *embedded])
        if packed.returncode != 0 or not out.exists():
            raise HarnessError(f"zelkoc pack failed ({packed.returncode}): "
                               f"{(packed.stderr or packed.stdout).strip()[-500:]}")
        out.chmod(0o755)
        return out

    def zelko(self, script, *args, native=None, timeout=60, ini=None, env=None, packed=False,
              embed=None, wait=True):
        """Runs the runner on a script in h.tmp/run and returns its Result (or, with
        wait=False, a Running whose .wait(timeout) gives the Result).

        script: script text, a path, or None for no "-r" (e.g. h.zelko(None, "-?")).
        The runner is copied into h.tmp/run first, so its log, its settings file (ini text,
        written beside it) and its single-instance mutex belong to this test; runs of one
        test share the folder, so the log grows (Result.new_log is this run's part). With
        packed=True the script is packed into h.tmp/run/Task.exe, which runs without "-r";
        embed={number: path} packs those files with it as embedded package files."""
        native = self.native if native is None else native
        run_dir = self.tmp / "run"
        run_dir.mkdir(exist_ok=True)
        script_path = self._place_script(script, run_dir) if script is not None else None
        if packed:
            if script_path is None:
                raise HarnessError("packed=True needs a script")
            exe = self._pack(script_path, run_dir, native, embed)
            argv = list(args)
        else:
            exe = run_dir / self._runner(native).name
            shutil.copy2(self._runner(native), exe)
            argv = list(args)
            if script_path is not None:
                name = (script_path.name if script_path.parent == run_dir
                        else str(script_path) if native else win_path(script_path))
                argv = ["-r", name, *argv]
        if ini is not None:
            stem = exe.name[:-4] if exe.name.lower().endswith(".exe") else exe.name
            (run_dir / f"{stem}.ini").write_bytes(ansi(ini))
        if native:
            return self._start_native(exe, argv, run_dir, timeout, env, wait)
        return self._start_wine(exe, argv, run_dir, timeout, env, wait)

    def _start_native(self, exe, argv, run_dir, timeout, env, wait):
        environ = os.environ.copy()
        environ.update(self.native_registry.run_environment())
        environ.update(env or {})
        what = f"{exe.name} {command_line(argv)}"
        self.note(f"start (native, in {run_dir}): {what}")
        proc = subprocess.Popen([str(exe), *map(str, argv)], cwd=run_dir, env=environ,
                                stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                stderr=subprocess.PIPE)
        return self._track(Running(self, proc, what, run_dir, exe, None, timeout,
                                   read_log(run_dir, exe)), wait)

    def _start_wine(self, exe, argv, run_dir, timeout, env, wait):
        # The launcher reads the exact command line from a file and reports the full exit code.
        line = f'"{win_path(exe)}"' + (" " + command_line(argv) if argv else "")
        cmd_file = run_dir / "command-line.txt"
        code_file = run_dir / "exit-code.txt"
        cmd_file.write_bytes(ansi(line))
        code_file.unlink(missing_ok=True)
        launcher = self._app("launch")
        what = f"{exe.name} {command_line(argv)}"
        self.note(f"start (wine, in {run_dir}): {what}")
        proc = subprocess.Popen(["wine", str(launcher), str(code_file), f"@{cmd_file}"],
                                cwd=run_dir, env=self.wine_environ(env),
                                stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                stderr=subprocess.PIPE)
        return self._track(Running(self, proc, what, run_dir, exe, code_file, timeout,
                                   read_log(run_dir, exe)), wait)

    def _track(self, running, wait):
        self._started.append(running)
        return running.wait() if wait else running

    # ------------------------------------------------------------ other programs

    def wine_environ(self, env=None):
        environ = os.environ.copy()
        environ.update(WINE.ensure())
        environ.update(env or {})
        return environ

    def _app(self, name):
        path = APPS / f"{name}.exe"
        if not path.exists():
            raise HarnessError(f"{path} is missing: cmake --build build/win32 -j2")
        return path

    def start(self, cmd, wine=False, cwd=None, env=None, timeout=60):
        """Starts another program without waiting; .wait(timeout) gives the completed process.
        The harness ends it with the test if it is still running."""
        cmd = [str(c) for c in cmd]
        environ = self.wine_environ(env) if wine else {**os.environ, **(env or {})}
        what = command_line(cmd)
        self.note(f"start: {what}")
        proc = subprocess.Popen(["wine", *cmd] if wine else cmd, cwd=cwd, env=environ,
                                stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                stderr=subprocess.PIPE)
        started = Started(self, proc, what, timeout)
        self._started.append(started)
        return started

    def start_app(self, name, *args, cwd=None, timeout=120):
        """Starts one of the test programs (tests/apps/NAME.exe) under Wine in the background;
        the harness ends it with the test if it is still running."""
        return self.start([self._app(name), *args], wine=True, cwd=cwd, timeout=timeout)

    def run(self, cmd, timeout=60, wine=False, cwd=None, env=None, input=None):
        """Runs another program (zelkoc, wine reg ...) and returns the completed process, its
        output as text. wine=True runs it under the test run's Wine."""
        cmd = [str(c) for c in cmd]
        if wine:
            cmd = ["wine", *cmd]
            environ = self.wine_environ(env)
        else:
            environ = os.environ.copy()
            environ.update(env or {})
        self.note(f"run: {command_line(cmd)}")
        # Output goes to files, not pipes: the end of a program is its exit, even when a
        # process it caused to start (a Wine service, the desktop) holds on to its handles.
        with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err:
            try:
                done = subprocess.run(cmd, cwd=cwd, env=environ, timeout=timeout,
                                      input=ansi(input) if input is not None else None,
                                      stdin=None if input is not None else subprocess.DEVNULL,
                                      stdout=out, stderr=err)
            except subprocess.TimeoutExpired:
                self.note_output(_read_back(out), _read_back(err))
                raise HarnessTimeout(f"{command_line(cmd)} did not end within {timeout} s") from None
            stdout, stderr = _read_back(out), _read_back(err)
        self.note(f"exit {done.returncode}")
        self.note_output(stdout, stderr)
        return subprocess.CompletedProcess(done.args, done.returncode, unansi(stdout),
                                           unansi(stderr))

    # ------------------------------------------------------------ boxes and windows

    def answer_box(self, title, button, timeout=30, any_class=False):
        """Waits in the background for a box titled `title` and presses `button` (a caption
        such as "OK", "&Yes", "No" or a control id). .wait() gives (exit code, box text)."""
        cmd = [str(self._app("answer_box")), "--timeout", str(timeout)]
        if any_class:
            cmd.append("--any-class")
        cmd += [title, str(button)]
        what = f"answer_box {title!r} {button!r}"
        self.note(f"start: {what}")
        proc = subprocess.Popen(["wine", *cmd], env=self.wine_environ(), stdin=subprocess.DEVNULL,
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        answer = BoxAnswer(self, proc, what, timeout=timeout + 30)
        self._started.append(answer)
        return answer

    def windows(self):
        """Every top-level window of the Wine desktop."""
        try:
            listed = self.run([self._app("answer_box"), "--list"], wine=True, timeout=20)
        except HarnessTimeout:
            # Seen rarely on a loaded machine while another program starts: the listing
            # never ends. A second one does.
            listed = self.run([self._app("answer_box"), "--list"], wine=True)
        found = []
        for line in listed.stdout.replace("\r\n", "\n").splitlines():
            hwnd, pid, visible, cls, title = (line.split("\t") + [""] * 5)[:5]
            if hwnd.isdigit():
                found.append(Window(int(hwnd), int(pid), visible == "1", _unescape_field(cls),
                                    _unescape_field(title)))
        return found

    def find_window(self, title=None, cls=None, timeout=0, visible=True):
        """The first top-level window with this exact title and/or class, waiting up to
        `timeout` seconds for it; None when there is none."""
        deadline = time.monotonic() + timeout
        while True:
            for window in self.windows():
                if ((title is None or window.title == title) and
                        (cls is None or window.cls == cls) and
                        (not visible or window.visible)):
                    return window
            if time.monotonic() >= deadline:
                return None
            time.sleep(0.1)

    def window_texts(self, title=None, cls=None, hwnd=None):
        """The texts of a window's child controls, in window order. Without any criterion:
        the titles of all visible top-level windows."""
        if title is None and cls is None and hwnd is None:
            return [w.title for w in self.windows() if w.visible]
        if hwnd is None:
            window = self.find_window(title, cls)
            if window is None:
                raise AssertionError(f"no window title={title!r} class={cls!r}")
            hwnd = window.hwnd
        listed = self.run([self._app("answer_box"), "--texts", hwnd], wine=True)
        texts = []
        for line in listed.stdout.replace("\r\n", "\n").splitlines():
            fields = line.split("\t")
            if len(fields) >= 4:
                texts.append(_unescape_field("\t".join(fields[3:])))
        return texts

    def children(self, hwnd):
        """The child windows of a window in window order: (hwnd, control id, class, text)."""
        listed = self.run([self._app("answer_box"), "--texts", hwnd], wine=True)
        found = []
        for line in listed.stdout.replace("\r\n", "\n").splitlines():
            fields = line.split("\t")
            if len(fields) >= 4 and fields[0].isdigit():
                found.append((int(fields[0]), int(fields[1]), _unescape_field(fields[2]),
                              _unescape_field("\t".join(fields[3:]))))
        return found

    def post_message(self, hwnd, msg, wparam=0, lparam=0):
        """Posts a window message (e.g. WM_COMMAND 0x111 to a runner's main window)."""
        done = self.run([self._app("answer_box"), "--post", hwnd, msg, wparam, lparam], wine=True)
        if done.returncode != 0:
            raise AssertionError(f"could not post message {msg:#x} to window {hwnd}")

    def send_message(self, hwnd, msg, wparam=0, lparam=0):
        """Sends a window message (5 s time-out) and returns its result."""
        done = self.run([self._app("answer_box"), "--send", hwnd, msg, wparam, lparam], wine=True)
        if done.returncode != 0:
            raise AssertionError(f"could not send message {msg:#x} to window {hwnd}")
        return int(done.stdout.split()[0])

    def press_key(self, vk, hold_ms=20):
        """Presses and releases a virtual key on the Wine desktop (e.g. 0x13, Pause)."""
        self.run([self._app("answer_box"), "--key", vk, hold_ms], wine=True)

    # ------------------------------------------------------------ registry

    @staticmethod
    def _reg_split(path):
        key, _, name = path.rpartition("\\")
        if not key:
            raise ValueError(f"not a registry path: {path}")
        return key, name

    def reg_query(self, path):
        """(type, value) of a registry value as the 32-bit runner sees it, or None. Paths are
        ROOT\\KEY\\NAME (HKCU\\..., HKLM\\...); a trailing backslash names the default value.
        Numbers come back as int, REG_BINARY as bytes, REG_MULTI_SZ as a list of texts."""
        if self.native:
            return self.native_registry.query(path)
        done = self.run([self._app("reg_query"), path], wine=True)
        if done.returncode != 0:
            return None
        raw = ansi(done.stdout)
        type_name, _, data = raw.partition(b"\n")
        type_name = type_name.decode().strip()
        if type_name in ("REG_DWORD", "REG_QWORD", "REG_DWORD_BIG_ENDIAN"):
            return type_name, int(data)
        if type_name == "REG_MULTI_SZ":
            return type_name, [unansi(item) for item in data.split(b"\0")] if data else []
        if type_name in ("REG_SZ", "REG_EXPAND_SZ", "REG_LINK"):
            return type_name, unansi(data)
        return type_name, bytes.fromhex(data.decode())

    def reg_set(self, path, type, value):
        """Writes a registry value (type REG_SZ, REG_DWORD, REG_BINARY, REG_MULTI_SZ ...)."""
        if self.native:
            return self.native_registry.set(path, type, value)
        key, name = self._reg_split(path)
        if isinstance(value, (bytes, bytearray)):
            value = value.hex()
        elif isinstance(value, (list, tuple)):
            value = "\\0".join(value)
        which = ["/v", name] if name else ["/ve"]
        done = self.run(["reg", "add", key, *which, "/t", type, "/d", str(value), "/f",
                         "/reg:64"], wine=True)
        if done.returncode != 0:
            raise HarnessError(f"reg add {path} failed: {done.stdout.strip()}")

    def reg_delete(self, path, key=False):
        """Deletes a registry value (a trailing backslash: the default value); with key=True
        the path names a key, which is deleted with everything under it. Missing is fine."""
        if self.native:
            return self.native_registry.delete(path, key=key)
        if key:
            cmd = ["reg", "delete", path.rstrip("\\"), "/f", "/reg:64"]
        else:
            key_path, name = self._reg_split(path)
            cmd = ["reg", "delete", key_path, *(["/v", name] if name else ["/ve"]), "/f",
                   "/reg:64"]
        self.run(cmd, wine=True)


# ---------------------------------------------------------------- run-wide clean-up


def _stop_on_signal(signum, frame):
    raise KeyboardInterrupt(f"signal {signum}")


def install_signal_handlers():
    """SIGTERM ends the run like Ctrl-C, so that the Wine desktop is always ended."""
    signal.signal(signal.SIGTERM, _stop_on_signal)


def new_run_folder():
    return Path(tempfile.mkdtemp(prefix="zelko-e2e-"))
