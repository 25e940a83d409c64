"""Start-up, the command line and the main window's run controls, end to end."""

import signal
import time

from harness import both, native_only, win_path, wine_only

HELP_TEXT = ("Startup (Command Line) Options:\n\n\t-L\tTurn logging on\n\t-F\tTurn logging off\n\t"
             "-S [step]\tStart at Step\n\t%x=1\tSet user variable\n\n"
             "Example:  Program.exe /L %foo=\"New Value\"\t")
VARS_KEY = "HKCU\\Software\\Zelko\\UserVariables"
RETURN_CODE = "HKCU\\Software\\Zelko\\DefaultReturnCode"
STOP = 1032
WM_COMMAND = 0x0111
TRAY_CALLBACK = 38770
WM_RBUTTONUP = 0x0205


def long_delay(h, seconds=30):
    return h.script(h.step("Delay", timeout=str(seconds)))


def logged_steps(h, *texts):
    return h.script(*(h.step("Write to Log", text=t) for t in texts))


def box_shown(h, result, answer, title):
    """The text of the box titled `title`: answered under Wine, written to stderr natively."""
    if h.native:
        prefix = f"[{title}] "
        start = result.stderr.find(prefix)
        assert start >= 0, result.stderr
        return result.stderr[start + len(prefix):]
    code, text = answer.wait()
    assert code == 0, f"no box titled {title!r}"
    return text


def send_to_main_window(h, message, wparam, lparam=0, post=False):
    cmd = [h._app("send_command"), "--timeout", "20"]
    if post:
        cmd.append("--post")
    cmd += ["ZelkoClass", str(message), wparam, str(lparam)]
    done = h.run(cmd, wine=True)
    assert done.returncode == 0, f"no main window: {done.stderr}"


def log_of(run):
    """The run log beside the running program: its name without ".exe", then "Log.txt"."""
    name = run.exe.name
    stem = name[:-4] if name.lower().endswith(".exe") else name
    path = run.run_dir / (stem + "Log.txt")
    return path.read_bytes().decode("latin-1") if path.exists() else ""


def wait_for_log(run, text, timeout=20):
    """Waits until the running program's log holds `text`."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        if text in log_of(run):
            return
        time.sleep(0.1)
    raise AssertionError(f"the log never showed {text!r}")


@both
def test_help_box_exits_at_once(h):
    answer = None if h.native else h.answer_box("Startup Options", "OK")
    r = h.zelko(None, "-?", timeout=20)
    assert r.code == 0
    assert box_shown(h, r, answer, "Startup Options").startswith(HELP_TEXT.rstrip("\t"))


@both
def test_console_switch_box_then_normal_start(h):
    answer = None if h.native else h.answer_box("Zelko Error", "OK")
    r = h.zelko(logged_steps(h, "ran after the box"), "-c", "-?", "-L", timeout=30)
    text = box_shown(h, r, answer, "Zelko Error")
    assert text.startswith('The "-c" command line switch is only available from a console '
                           'window when using "Zelko.com"\n\nYour Command Line:   [')
    assert "-c -? -L]" in text
    # The help box is not shown after "-c ", and the script runs.
    assert "Startup Options" not in r.stderr
    assert "ran after the box" in r.log
    assert r.code == 0


@both
def test_command_line_variables_are_stored(h):
    for name in ("foo", "bar", "a", "b", "noequals"):
        h.reg_delete(f"{VARS_KEY}\\{name}")
    try:
        h.zelko(h.script(h.step("Comment")), '%foo="New Value"', "%bar='x'", "%a=1%b=2",
                "%noequals", timeout=30)
        assert h.reg_query(f"{VARS_KEY}\\foo") == ("REG_SZ", "New Value")
        assert h.reg_query(f"{VARS_KEY}\\bar") == ("REG_SZ", "x")
        assert h.reg_query(f"{VARS_KEY}\\a") == ("REG_SZ", "1")
        assert h.reg_query(f"{VARS_KEY}\\b") == ("REG_SZ", "2")
        assert h.reg_query(f"{VARS_KEY}\\noequals") is None
    finally:
        for name in ("foo", "bar", "a", "b"):
            h.reg_delete(f"{VARS_KEY}\\{name}")


@both
def test_exit_code_without_and_with_default_return_code(h):
    h.reg_delete(RETURN_CODE)
    script = h.script(h.step("Comment"))
    assert h.zelko(script, timeout=30).code == 0
    h.reg_set(RETURN_CODE, "REG_DWORD", 42)
    try:
        assert h.zelko(script, timeout=30).code == 42
    finally:
        h.reg_delete(RETURN_CODE)


@wine_only
def test_settings_file_beside_a_compiled_script_switches_the_store(h):
    h.reg_delete(RETURN_CODE)
    script = h.script(h.step("Comment"))
    # Eleven bytes or more: the file is the store.
    ini = "[Zelko]\r\nDefaultReturnCode=7\r\n"
    assert h.zelko(script, packed=True, ini=ini, timeout=30).code == 7
    assert (h.tmp / "run" / "Task.ini").exists()
    # Ten bytes: the registry is the store again.
    ten_bytes = "[Zelko]\r\nx"
    assert len(ten_bytes) == 10
    h.reg_set(RETURN_CODE, "REG_DWORD", 3)
    try:
        assert h.zelko(script, packed=True, ini=ten_bytes, timeout=30).code == 3
    finally:
        h.reg_delete(RETURN_CODE)


@wine_only
def test_user_registry_key_from_the_settings_file_moves_the_variables(h):
    acme = "HKCU\\Software\\Acme\\UserVariables\\foo"
    h.reg_delete(acme)
    h.reg_delete(f"{VARS_KEY}\\foo")
    try:
        ini = "[Zelko Studio]\r\nUserRegistryKey=Acme\r\n"
        h.zelko(h.script(h.step("Comment")), "%foo=moved", packed=True, ini=ini, timeout=30)
        assert h.reg_query(acme) == ("REG_SZ", "moved")
        assert h.reg_query(f"{VARS_KEY}\\foo") is None
    finally:
        h.reg_delete("HKCU\\Software\\Acme", key=True)


@wine_only
def test_second_start_of_a_compiled_script_exits_at_once(h):
    first = h.zelko(long_delay(h), "-L", packed=True, wait=False, timeout=60)
    task = h.tmp / "run" / "Task.exe"
    try:
        wait_for_log(first, "[STEP 1]")
        started = time.monotonic()
        second = h.run([task], wine=True, timeout=20)
        assert second.returncode == 0
        assert time.monotonic() - started < 10
        # "-r" skips the single-instance rule: this one runs its own script.
        other = h.tmp / "other.zks"
        other.write_bytes(logged_steps(h, "second copy ran").encode("latin-1"))
        third = h.run([task, "-r", str(other), "-L"], wine=True, timeout=30)
        assert third.returncode == 0
        assert "second copy ran" in log_of(first)
    finally:
        send_to_main_window(h, WM_COMMAND, f"{STOP}:1")
    r = first.wait(30)
    assert "Run forcibly terminated" in r.log


@both
def test_start_step_from_the_command_line(h):
    r = h.zelko(logged_steps(h, "note-one", "note-two", "note-three"), "-S", "3", "-L", timeout=30)
    assert "note-three" in r.log
    assert "note-one" not in r.log and "note-two" not in r.log
    # 0 and a non-number both start at step 1.
    for value in ("0", "x"):
        r = h.zelko(logged_steps(h, f"ran-from-{value}"), "-S", value, "-L", timeout=30)
        assert f"ran-from-{value}" in r.log, value


@wine_only
def test_stop_command_ends_a_long_delay(h):
    run = h.zelko(long_delay(h), "-L", wait=False, timeout=60)
    wait_for_log(run, "[STEP 1]")
    started = time.monotonic()
    send_to_main_window(h, WM_COMMAND, f"{STOP}:0")
    r = run.wait(20)
    assert time.monotonic() - started < 10
    assert r.code == 0
    assert "Attempting to stop run..." in r.log
    assert "Stopping run at [STEP 1]" in r.log
    assert "Run forcibly terminated" not in r.log


@wine_only
def test_tray_menu_stop_script_ends_a_long_delay(h):
    run = h.zelko(long_delay(h), "-L", wait=False, timeout=60)
    wait_for_log(run, "[STEP 1]")
    # What the notification area sends on a right click; the menu shows the script's path
    # (grayed), a separator and "Stop Script".
    send_to_main_window(h, TRAY_CALLBACK, "0", WM_RBUTTONUP, post=True)
    picked = h.run([h._app("send_command"), "--timeout", "20", "--menu", "down,down,enter"],
                   wine=True)
    assert picked.returncode == 0, "no tray menu"
    r = run.wait(20)
    assert "Attempting to stop run..." in r.log
    assert "Stopping run at [STEP 1]" in r.log


@native_only
def test_sigterm_ends_the_run_with_its_clean_up(h):
    run = h.zelko(long_delay(h), "-L", wait=False, timeout=60)
    wait_for_log(run, "[STEP 1]")
    started = time.monotonic()
    run.proc.send_signal(signal.SIGTERM)
    r = run.wait(20)
    assert time.monotonic() - started < 10
    assert r.code == 0
    assert "Attempting to stop run..." in r.log
    assert "Stopping run at [STEP 1]" in r.log
    assert "END OF RUN" in r.log


@both
def test_closing_the_last_main_window_resets_variables_when_asked(h):
    reset = "HKCU\\Software\\Zelko\\ResetUserVariables"
    external = "HKCU\\Software\\Zelko\\FileOpenFromExternal_3"
    script = h.script(h.step("Comment"))
    h.reg_delete(reset)
    h.reg_delete(f"{VARS_KEY}\\kept")
    try:
        # Without the setting, variables outlive the program.
        h.reg_set(external, "REG_SZ", "C:\\x.zks")
        h.zelko(script, "%kept=1", timeout=30)
        assert h.reg_query(f"{VARS_KEY}\\kept") == ("REG_SZ", "1")
        assert h.reg_query(external) is None
        # With it, they are gone once the main window closes, and the log says so.
        h.reg_set(reset, "REG_DWORD", 1)
        r = h.zelko(script, "%gone=1", "-L", timeout=30)
        assert h.reg_query(f"{VARS_KEY}\\gone") is None
        assert h.reg_query(f"{VARS_KEY}\\kept") is None
        assert "WM_DESTROY: ResetUserVariables: 1" in r.log
    finally:
        h.reg_delete(reset)
        h.reg_delete(external)
        h.reg_delete(VARS_KEY, key=True)


@wine_only
def test_variables_stay_while_another_main_window_is_open(h):
    reset = "HKCU\\Software\\Zelko\\ResetUserVariables"
    h.reg_delete(VARS_KEY, key=True)
    h.reg_set(reset, "REG_DWORD", 1)
    try:
        other = h.zelko(long_delay(h), "-L", packed=True, wait=False, timeout=60)
        wait_for_log(other, "[STEP 1]")
        # A second copy from another path ends while the first still has its main window.
        second_dir = h.tmp / "second"
        second_dir.mkdir()
        (second_dir / "zelko.exe").write_bytes((h.build_win32 / "zelko.exe").read_bytes())
        (second_dir / "s.zks").write_bytes(h.script(h.step("Comment")).encode("latin-1"))
        done = h.run([second_dir / "zelko.exe", "-r", win_path(second_dir / "s.zks"), "%shared=1"],
                     wine=True, timeout=30)
        assert done.returncode == 0
        assert h.reg_query(f"{VARS_KEY}\\shared") == ("REG_SZ", "1")
        # The last one to close takes the variables with it.
        send_to_main_window(h, WM_COMMAND, f"{STOP}:0")
        other.wait(20)
        assert h.reg_query(f"{VARS_KEY}\\shared") is None
    finally:
        h.reg_delete(reset)
        h.reg_delete(VARS_KEY, key=True)


@both
def test_unattended_runs_end_with_a_code_that_says_what_went_wrong(h):
    failing = h.script(
        h.step("Comment", text="first"),
        h.step("Start Browser", text="http://example"),
        h.step("Comment", text="never"),
    )
    r = h.zelko(failing, "-U")
    assert r.code == 1, (r.code, r.new_log)
    assert "MESSAGE [" in r.new_log and "Failure during Run" in r.new_log, r.new_log
    # The step's line in the script file: the <Zelko> root, then four lines per step.
    assert "    Script line: 6" in r.new_log, r.new_log
    assert "never" not in r.new_log

    unknown = h.script(h.step("Frobnicate Widget"))
    assert h.zelko(unknown, "-U").code == 3
    assert h.zelko(None, "-r", "missing.zks", "-U").code == 2

    # A script's own exit code wins, and without -U nothing changes (natively, where the box
    # does not wait for a person).
    assert h.zelko(h.script(h.step("Exit Run", text="7")), "-U").code == 7
    if h.native:
        assert h.zelko(unknown).code == 0


@native_only
def test_help_and_version_answer_on_the_terminal(h):
    r = h.run([h.build_native / "zelko", "--version"])
    assert r.returncode == 0 and r.stdout.startswith("zelko "), r.stdout
    r = h.run([h.build_native / "zelko", "--help"])
    assert r.returncode == 0 and "-r SCRIPT" in r.stdout and "-U" in r.stdout, r.stdout
