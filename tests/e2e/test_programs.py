"""Programs, processes, services and library calls end to end: programs started, waited for,
found, counted and ended; called scripts; AutoRun entries; a service of our own under Wine's
service manager; and library calls, natively and under Wine.

Programs that tests start and end by name are copies of tests/apps/exit_with under names of
their own, so that no other program on the machine is ever touched."""

import os
import re
import shutil
import time
from pathlib import Path

from harness import both, native_only, win_path, wine_only

LOG_LEVEL = "HKCU\\Software\\Zelko\\LogLevel"
VARS_KEY = "HKCU\\Software\\Zelko\\UserVariables"
RUN_KEY = "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Run"
WM_COMMAND = 0x0111
STOP = 1032


def run_logged(h, *steps, level=1, args=(), **kw):
    """Runs the steps as a script at the given log level, with fresh variables."""
    h.reg_delete(VARS_KEY, key=True)
    h.reg_set(LOG_LEVEL, "REG_DWORD", level)
    try:
        return h.zelko(h.script(*steps), *args, **kw)
    finally:
        h.reg_delete(LOG_LEVEL)


def variable(h, name):
    found = h.reg_query(f"{VARS_KEY}\\{name}")
    return None if found is None else found[1]


def into(h, action, name, **fields):
    return h.step(action, output="Variable", output_target=name, **fields)


def counted(h, action, **fields):
    """A step whose failure is reported in the log and counted in the variable "failures"."""
    return h.step(action, onfail="Increment Variable", onfail_target="failures", **fields)


def written(log):
    own = ("[STEP", "    ", "Run ", "----", "====", "SCRIPT:", "TIME:", "LOG LEVEL", "Stopping run",
           "Failure", "File:", "Step:", "Time:", "Action:", "Error:", "Attempting", "RUN FAILED",
           "Unable to find process")
    return [line for line in log.split("\r\n") if line.strip() and not line.startswith(own)]


def name_in_script(h, path):
    return str(path) if h.native else win_path(path)


def native_app(h, name):
    return h.build_native / "tests" / "apps" / name


def child(h, tag="child"):
    """A copy of exit_with under a name of its own: (path as the script names it, file name)."""
    if h.native:
        source, suffix = native_app(h, "exit_with"), ""
    else:
        source, suffix = h._app("exit_with"), ".exe"
    path = h.tmp / f"zelko_{tag}_{os.getpid()}{suffix}"
    shutil.copy2(source, path)
    return name_in_script(h, path), path.name


def linux_processes_with(token):
    """Linux processes whose command line holds the token (Wine's programs are Linux
    processes too)."""
    found = []
    for entry in Path("/proc").iterdir():
        if not entry.name.isdigit():
            continue
        try:
            line = (entry / "cmdline").read_bytes().replace(b"\0", b" ").decode("latin-1")
            state = (entry / "stat").read_text().rsplit(")", 1)[1].split()[0]
        except OSError:
            continue
        if token in line and state != "Z":
            found.append(int(entry.name))
    return found


def wait_until(condition, what, timeout=30):
    deadline = time.monotonic() + timeout
    while not condition():
        assert time.monotonic() < deadline, what
        time.sleep(0.1)


def log_of(run):
    name = run.exe.name
    stem = name[:-4] if name.lower().endswith(".exe") else name
    path = run.run_dir / (stem + "Log.txt")
    return path.read_bytes().decode("latin-1") if path.exists() else ""


# ---------------------------------------------------------------- starting and waiting


@both
def test_start_waits_for_the_exit_code_and_its_limit(h):
    program, name = child(h)
    r = run_logged(
        h,
        into(h, "Start", "code", text=f'"{program}" 3', options="Wait"),
        counted(h, "Start", text=f'"{program}" 0 60', options="Wait,Hidden", timeout="1"),
        into(h, "Kill Process", "killed", text=name),
        counted(h, "Start", text="zelko_missing_program"),
        h.step("Write to Log", text="code %code, failures %failures"),
    )
    assert written(r.log) == ["code 3, failures 2"], r.log
    assert "Error:  Program still running after timeout limit of 1 seconds" in r.log
    assert "    Unable to start [zelko_missing_program] with any method" in r.log
    assert f'    Translated run buffer: ["{program}" 3]' in r.log
    assert not linux_processes_with(name)


@wine_only
def test_a_stopped_run_ends_the_program_it_waits_for(h):
    program, name = child(h, "waited")
    run = h.zelko(h.script(h.step("Start", text=f'"{program}" 0 600', options="Wait")), "-L",
                  wait=False, timeout=60)
    wait_until(lambda: linux_processes_with(name), "the program never started")
    done = h.run([h._app("send_command"), "--timeout", "20", "ZelkoClass", str(WM_COMMAND),
                  f"{STOP}:0", "0"], wine=True)
    assert done.returncode == 0
    r = run.wait(30)
    assert "Attempting to stop run..." in r.log
    wait_until(lambda: not linux_processes_with(name), "the program outlived the run")


@native_only
def test_a_stopped_run_ends_the_program_it_waits_for_natively(h):
    import signal
    program, name = child(h, "waited")
    run = h.zelko(h.script(h.step("Start", text=f'"{program}" 0 600', options="Wait")), "-L",
                  wait=False, timeout=60)
    wait_until(lambda: linux_processes_with(name), "the program never started")
    run.proc.send_signal(signal.SIGTERM)
    r = run.wait(30)
    assert "Attempting to stop run..." in r.log
    wait_until(lambda: not linux_processes_with(name), "the program outlived the run")


@native_only
def test_ms_dos_command_goes_through_the_shell(h):
    r = run_logged(
        h,
        into(h, "MS-DOS Command", "code", text="echo hello > out.txt; exit 4", options="Wait"),
        h.step("Write to Log", text="code %code"),
    )
    assert written(r.log) == ["code 4"], r.log
    assert (r.dir / "out.txt").read_text() == "hello\n"


@wine_only
def test_notepad_started_found_counted_and_ended(h):
    r = run_logged(
        h,
        h.step("Start", text="notepad"),
        h.step("Use Window", text="Notepad", options="Partial Title", timeout="20",
               onfail="Stop Silently"),
        h.step("IF Process is Running", text="C:\\Windows\\notepad.exe"),
        h.step("Write to Log", text="notepad runs"),
        h.step("END IF"),
        h.step("Start", text="notepad.exe", options="Single"),
        h.step("Start Process Loop", output="Variable", output_target="p", options="EXE,ID"),
        h.step("Set Variable", text="%seen;%p", output="Variable", output_target="seen"),
        h.step("NEXT LOOP"),
        h.step("Kill Process", text="NOTEPAD.EXE"),
    )
    assert "notepad runs" in written(r.log), r.log
    # The program is named as the file search order found it.
    assert re.search(r"    Found existing program already running - Activating \[([^\]]*\\)?notepad\.exe\]",
                     r.log, re.I), r.log
    seen = variable(h, "seen").split(";")
    assert sum(1 for item in seen if item.lower().startswith("notepad.exe,")) == 1, seen
    assert any(item.lower().startswith("zelko.exe,") for item in seen), seen
    wait_until(lambda: h.find_window("Untitled - Notepad") is None, "notepad was not ended")


@wine_only
def test_launch_document_opens_the_registered_program(h):
    # A document type of our own, opened by notepad, so that the test needs no registration
    # the prefix may or may not have.
    h.reg_set("HKCR\\.zelkoletter\\", "REG_SZ", "ZelkoLetter")
    h.reg_set("HKCR\\ZelkoLetter\\shell\\open\\command\\", "REG_SZ",
              '"C:\\windows\\system32\\notepad.exe" "%1"')
    doc = h.tmp / "run" / "letter.zelkoletter"
    doc.parent.mkdir(exist_ok=True)
    doc.write_bytes(b"Dear reader\r\n")
    # The harness ends what a run started when the run ends: the window is looked for, and
    # the program ended, by the run itself.
    r = run_logged(
        h,
        h.step("Launch Document", text=win_path(doc)),
        h.step("Use Window", text="letter.zelkoletter - Notepad", timeout="20"),
        h.step("Write to Log", text="document open"),
        h.step("Kill Process", text="notepad.exe"),
        args=("-U",),
    )
    assert "RUN FAILED" not in r.log, r.log
    assert "document open" in written(r.log), r.log


# ---------------------------------------------------------------- called scripts


@both
def test_call_script_starts_at_a_label_or_a_step(h):
    sub = h.tmp / "run" / "sub.zks"
    sub.parent.mkdir(exist_ok=True)
    sub.write_bytes(h.script(
        h.step("Exit Run", text="1"),
        h.step("Label", text="Try Again"),
        h.step("Exit Run", text="7"),
        h.step("Exit Run", text="9"),
    ).encode("latin-1"))
    r = run_logged(
        h,
        into(h, "Call Script", "at_label", text="sub.zks", value1="Try Again"),
        into(h, "Call Script", "at_step", text="sub.zks", value1="4"),
        into(h, "Call Script", "from_top", text="sub.zks"),
        counted(h, "Call Script", text="script.zks"),
        h.step("Write to Log", text="%at_label %at_step %from_top, failures %failures"),
        args=("-L",),
        timeout=120,
    )
    assert "7 9 1, failures 1" in written(r.log), r.log
    assert "A script cannot call itself (it would cause an endless loop)" in r.log
    assert ' -s 2 -L ]' in r.log and ' -s 4 -L ]' in r.log


# ---------------------------------------------------------------- processes


@both
def test_process_queries_and_refusals(h):
    program, name = child(h, "queried")
    r = run_logged(
        h,
        h.step("Start", text=f'"{program}" 0 60'),
        h.step("Start", text=f'"{program}" 0 60'),
        h.step("Start Process Loop", output="Variable", output_target="p", options="ID,EXE"),
        h.step("Set Variable", text="%seen;%p", output="Variable", output_target="seen"),
        h.step("NEXT LOOP"),
        h.step("IF Process is Running", text=f"C:\\Somewhere\\{name.upper()}"),
        h.step("Write to Log", text="found by name"),
        h.step("END IF"),
        h.step("Kill Process", text=name),
        h.step("IF Process is Running", text=name),
        h.step("Write to Log", text="one is left"),
        h.step("END IF"),
        h.step("Kill Process", text=program),
        counted(h, "Kill Process", text=name),
        counted(h, "Kill Process", text="0"),
        counted(h, "Kill Process", text="x" * 10000),
        counted(h, "Kill Process", text="9" * 10000),
        h.step("IF Process is Running", text="q" * 10000),
        h.step("Write to Log", text="never"),
        h.step("END IF"),
        h.step("Write to Log", text="still here, failures %failures"),
    )
    assert written(r.log) == ["found by name", "one is left", "still here, failures 4"], r.log
    assert f"Error:  Unable to find process '{name}'" in r.log
    # The loop gives each process as "id,name": both copies, each with an id of its own.
    ours = [item.split(",", 1)[0] for item in variable(h, "seen").split(";") if item.endswith("," + name)]
    assert len(ours) == 2 and len(set(ours)) == 2 and all(i.isdigit() for i in ours), ours
    wait_until(lambda: not linux_processes_with(name), "a program was left running")


# Under Wine only: there the processes listed are those of the test's own prefix. Natively the
# name would reach every copy of the runner on the machine, other test runs' included.
@wine_only
def test_the_runner_ends_itself_only_when_named(h):
    runner = "zelko.exe"
    r = run_logged(
        h,
        h.step("Write to Log", text="before"),
        h.step("Kill Process", text=runner),
        h.step("Write to Log", text="after"),
    )
    assert "before" in r.log and "after" not in r.log, r.log
    assert "END OF RUN" not in r.log


# ---------------------------------------------------------------- AutoRun entries


@both
def test_autorun_entries_added_listed_and_removed(h):
    program = "/opt/tools/ZelkoDemo.bin -quiet" if h.native else "C:\\Tools\\ZelkoDemo.exe -quiet"
    r = run_logged(
        h,
        h.step("Manage AutoRuns", text=program, options="Add"),
        h.step("Manage AutoRuns", text="C:\\Tools\\Other.exe", options="Add"),
        into(h, "Manage AutoRuns", "listed", options="List"),
        h.step("Manage AutoRuns", text="zelkodemo", options="Remove"),
        into(h, "Manage AutoRuns", "after", options="List"),
        counted(h, "Manage AutoRuns", text="ZelkoDemo", options="Remove"),
        h.step("Manage AutoRuns", options="Remove,All"),
        h.step("Write to Log", text="failures %failures"),
    )
    assert written(r.log)[-1] == "failures 1", r.log
    assert f"ZelkoDemo={program}\r\n" in variable(h, "listed")
    assert "ZelkoDemo=" not in variable(h, "after") and "Other=" in variable(h, "after")
    assert h.reg_query(f"{RUN_KEY}\\Other") is None
    assert "Error:  No AutoRun entry matches 'ZelkoDemo'" in r.log


# ---------------------------------------------------------------- services


@wine_only
def test_service_started_stopped_and_its_start_type_changed(h):
    state = h.tmp / "service-state.txt"
    service = "ZelkoTestService"
    binary = f"{win_path(h._app('test_service'))} {win_path(state)}"
    created = h.run(["sc", "create", service, "binPath=", binary, "start=", "demand"], wine=True)
    assert created.returncode == 0, created.stdout + created.stderr
    start_key = f"HKLM\\System\\CurrentControlSet\\Services\\{service}\\Start"
    try:
        r = run_logged(
            h,
            h.step("Start Service", text=service),
            h.step("Service Startup Type", text=service, value1="Disabled"),
        )
        assert "RUN FAILED" not in r.log, r.log
        wait_until(lambda: state.exists() and state.read_text() == "running", "not running")
        assert h.reg_query(start_key)[1] == 4
        r = run_logged(
            h,
            h.step("Service Startup Type", text=service, value1="Automatic"),
            h.step("Stop Service", text=service),
            counted(h, "Stop Service", text="ZelkoNoSuchService"),
            counted(h, "Service Startup Type", text=service, value1="Sometimes"),
            h.step("Write to Log", text="failures %failures"),
        )
        assert written(r.log) == ["failures 2"], r.log
        wait_until(lambda: state.read_text() == "stopped", "not stopped")
        assert h.reg_query(start_key)[1] == 2
    finally:
        h.run(["sc", "stop", service], wine=True)
        h.run(["sc", "delete", service], wine=True)


# ---------------------------------------------------------------- windows and library calls


@wine_only
def test_control_panel_app_opens_the_page(h):
    r = run_logged(
        h,
        h.step("Control Panel App", text="Game Controllers"),
        h.step("Use Window", text="Game Controllers", timeout="20"),
        h.step("IF Process is Running", text="rundll32.exe"),
        h.step("Write to Log", text="page open"),
        h.step("END IF"),
        h.step("Kill Process", text="rundll32.exe"),
        args=("-U",),
    )
    assert "RUN FAILED" not in r.log, r.log
    assert "page open" in written(r.log), r.log


@wine_only
def test_send_command_reaches_the_window(h):
    from testapp import TestApp
    app = TestApp(h)
    run_logged(
        h,
        h.step("Use Window", text="Zelko Test App", options="Exact Title"),
        h.step("Send Command", text="4242"),
    )
    app.wait_for("menu 4242")


@wine_only
def test_windows_api_calls(h):
    answer = h.answer_box("title", "OK")
    calltarget = h.build_win32 / "tests" / "apps" / "calltarget.dll"
    r = run_logged(
        h,
        into(h, "Windows API", "box", text='MessageBox( 0, "message", "title", MB_OK | MB_ICONINFORMATION )'),
        h.step("Windows API", text="%ticks = GetTickCount( VOID )"),
        h.step("Windows API", text='lstrcpyA( %copy, "copied text" )'),
        h.step("Windows API", text='%main = FindWindowA( "ZelkoClass", 0 )'),
        h.step("Windows API", text="GetWindowTextA( %main, %title, 255 )"),
        h.step("Windows API", text="SetCursorPos( 10, 20 )"),
        h.step("Windows API", text="GetCursorPos( %pos )"),
        h.step("Set Variable", text="%pos", output="Variable", output_target="first"),
        h.step("Windows API", text="SetCursorPos( 30, 40 )"),
        h.step("Windows API", text="GetCursorPos( %pos )"),
        h.step("Windows API", text="Sleep( 2*50 )"),
        h.step("Set Variable", text="MB_YESNO | MB_ICONQUESTION", output="Variable", output_target="constants"),
        into(h, "Call DLL Function", "twelve", text="take12_std(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12)",
             value1=win_path(calltarget)),
        counted(h, "Call DLL Function", text="Anything(1)", value1="C:\\zelko_no_such.dll"),
        counted(h, "Windows API", text="ZelkoNoSuchFunction( 1 )"),
        counted(h, "Windows API", text="GetTickCount(1,2,3,4,5,6,7,8,9,10,11,12,13)"),
        into(h, "Windows API", "long", text="lstrlenA( \"" + "z" * (2 << 20) + "\" )"),
        h.step("Write to Log", text="failures %failures"),
    )
    assert answer.wait()[0] == 0
    assert written(r.log) == ["failures 3"], r.log
    values = {name: variable(h, name) for name in
              ("box", "ticks", "copy", "title", "first", "pos", "constants", "twelve", "long")}
    assert values["box"] == "1"
    assert int(values["ticks"]) > 0
    assert values["copy"] == "copied text"
    assert values["title"] == "Zelko Studio"
    assert (values["first"], values["pos"]) == ("10,20", "30,40")
    assert values["constants"] == "36"
    assert values["twelve"] == "13"
    assert values["long"] == str((1 << 20) - 1)
    assert 'The function call "ZelkoNoSuchFunctionExA" could not be located' in r.log
    assert 'The function call "AnythingExA" could not be located' in r.log
    assert "Parameter count incorrect (13)" in r.log


@native_only
def test_library_calls_natively(h):
    calltarget = native_app(h, "calltarget.so")
    r = run_logged(
        h,
        h.step("Windows API", text='%length = strlen( "hello" )'),
        into(h, "Call DLL Function", "sum", text="take12_c(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 30)",
             value1=str(calltarget), options="cdecl"),
        into(h, "Call DLL Function", "absolute", text="abs( -6*7 )", value1="libc.so.6", options="cdecl"),
        counted(h, "Call DLL Function", text="Anything(1)", value1="zelko_no_such.so"),
        h.step("Set Variable", text="WS_POPUP | WS_VISIBLE", output="Variable", output_target="style"),
        h.step("Write to Log", text="%length %sum %absolute %style, failures %failures"),
    )
    assert written(r.log) == ["5 31 42 2415919104, failures 1"], r.log
