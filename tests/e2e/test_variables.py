"""User variables, step outputs and the system family, end to end."""

import shutil
import time

from harness import both, native_only, wine_only

VARS_KEY = "HKCU\\Software\\Zelko\\UserVariables"
SETTINGS_KEY = "HKCU\\Software\\Zelko"
USER_ENV = "HKCU\\Environment"


def out(h, action, kind, target, **fields):
    """A step whose result goes to the destination kind / target."""
    return h.step(action, output=kind, output_target=target, **fields)


def set_var(h, name, text, **fields):
    return out(h, "Set Variable", "Variable", name, text=text, **fields)


def variable(h, name):
    """The stored text of a user variable, None when there is none."""
    found = h.reg_query(f"{VARS_KEY}\\{name}")
    return None if found is None else found[1]


def fresh(h):
    h.reg_delete(VARS_KEY, key=True)


def box_text(h, result, answer, title):
    """The text of the box titled `title`: answered under Wine, written to stderr natively."""
    if h.native:
        prefix = f"[{title}] "
        start = result.stderr.find(prefix)
        assert start >= 0, result.stderr
        return result.stderr[start + len(prefix):].rstrip("\n")
    code, text = answer.wait()
    assert code == 0, f"no box titled {title!r}"
    return text


def second_runner(h, name):
    """A copy of the runner in a folder of its own, for a second instance."""
    folder = h.tmp / name
    folder.mkdir(exist_ok=True)
    source = h.build_native / "zelko" if h.native else h.build_win32 / "zelko.exe"
    exe = folder / source.name
    shutil.copy2(source, exe)
    return exe


def start_second(h, exe, script_text, *args):
    script = exe.parent / "script.zks"
    script.write_bytes(script_text.encode("latin-1"))
    if h.native:
        return h.start([exe, "-r", script, *args], cwd=exe.parent,
                       env=h.native_registry.run_environment())
    return h.start([exe, "-r", script, *args], wine=True, cwd=exe.parent)


@both
def test_set_variable_stores_each_value_in_the_registry(h):
    fresh(h)
    r = h.zelko(h.script(
        set_var(h, "Count", "5"),
        set_var(h, "words", "several words, one value"),
        set_var(h, "{3}", "register only"),
        set_var(h, "list[3]", "x"),
        out(h, "Delete Variable", "Variable", "list[3]"),
    ), "-L", timeout=30)
    assert variable(h, "count") == "5"
    assert variable(h, "WORDS") == "several words, one value"
    assert variable(h, "{3}") is None
    assert variable(h, "list[3]") is None
    assert '    %Count = "5"' in r.new_log
    assert '    {3} = "register only" (13 bytes)' in r.new_log
    fresh(h)


@both
def test_file_destination_and_the_warnings(h):
    target = h.tmp / "result.txt"
    path = str(target) if h.native else "Z:" + str(target).replace("/", "\\")
    r = h.zelko(h.script(
        out(h, "Set Variable", "File", path, text="saved in a file"),
        out(h, "Set Variable", "Excel", "book.xls", text="x"),
        out(h, "Set Variable", "PDF", "doc.pdf", text="x"),
        out(h, "Set Variable", "Nowhere", "x", text="x"),
    ), "-L", timeout=30)
    assert target.read_bytes() == b"saved in a file"
    assert f"    Saving 15 byte(s) to file [{path}]: \"saved in a file\"" in r.new_log
    # The workbook and PDF writers have their own tests (test_workbooks.py, test_pdf.py).
    assert (r.dir / "book.xls").read_bytes()[:2] == b"\x09\x02"
    assert (r.dir / "doc.pdf").read_bytes()[:8] == b"%PDF-1.3"
    assert '    WARNING: Invalid "Save Output" destination for [Step 4]' in r.new_log


@both
def test_environment_variable_action_and_destination(h):
    name, other = "ZELKO_E2E_ENV", "ZELKO_E2E_OUT"
    try:
        h.zelko(h.script(
            out(h, "Set Environment Variable", "Variable", name, text="on"),
            out(h, "Set Variable", "Environment", f"%{other}%", text="from output"),
        ), "-L", timeout=30)
        assert h.reg_query(f"{USER_ENV}\\{name}") == ("REG_SZ", "on")
        assert h.reg_query(f"{USER_ENV}\\{other}") == ("REG_SZ", "from output")
        h.zelko(h.script(
            out(h, "Set Environment Variable", "Variable", name, text=""),
        ), timeout=30)
        assert h.reg_query(f"{USER_ENV}\\{name}") is None
    finally:
        h.reg_delete(f"{USER_ENV}\\{name}")
        h.reg_delete(f"{USER_ENV}\\{other}")


@both
def test_message_destination_shows_the_value_cut(h):
    title = "[Step 1] Data Result  (Press Cancel to Stop)"
    answer = None if h.native else h.answer_box(title, "OK", timeout=20)
    r = h.zelko(h.script(
        out(h, "Set Variable", "Message", "", text="m" * 600),
        h.step("Write to Log", text="after the box"),
    ), "-L", timeout=40)
    assert box_text(h, r, answer, title) == "m" * 487 + "  <<< DATA TRUNCATED >>>"
    assert "after the box" in r.new_log


@wine_only
def test_cancel_in_a_message_destination_stops_the_run(h):
    title = "[Step 1] Data Result  (Press Cancel to Stop)"
    answer = h.answer_box(title, "Cancel", timeout=20)
    r = h.zelko(h.script(
        out(h, "Set Variable", "Message", "", text="stop here"),
        h.step("Write to Log", text="never written"),
    ), "-L", timeout=40)
    assert answer.wait() == (0, "stop here")
    assert "never written" not in r.new_log


@wine_only
def test_output_destination_and_action_reach_the_debugger(h):
    r = h.zelko(h.script(
        out(h, "Set Variable", "Output", "", text="pane line one\npane line two"),
        h.step("Write to Output", text="written to output"),
    ), timeout=30, env={"WINEDEBUG": "-all,+debugstr"})
    for text in ("pane line one ", "pane line two", "written to output"):
        assert text in r.stderr, r.stderr[-2000:]


@both
def test_run_settings_are_stored(h):
    try:
        h.zelko(h.script(
            h.step("Set Step Delay", timeout="5", options="Global"),
            h.step("Zelko Setting Change", text="Highlight", options="OFF"),
            h.step("Zelko Setting Change", text="Log", options="HI"),
        ), timeout=30)
        assert h.reg_query(f"{SETTINGS_KEY}\\InterStepDelay-0") == ("REG_DWORD", 5)
        assert h.reg_query(f"{SETTINGS_KEY}\\InterStepDelay") == ("REG_DWORD", 5)
        assert h.reg_query(f"{SETTINGS_KEY}\\HiliteRunningStep") == ("REG_DWORD", 0)
        assert h.reg_query(f"{SETTINGS_KEY}\\LogLevel") == ("REG_DWORD", 2)
    finally:
        for name in ("InterStepDelay-0", "InterStepDelay", "HiliteRunningStep", "LogLevel"):
            h.reg_delete(f"{SETTINGS_KEY}\\{name}")


@both
def test_logoff_restart_and_shutdown_go_no_further_than_the_test_seam(h):
    r = h.zelko(h.script(
        h.step("Logoff"), h.step("Restart"), h.step("Shutdown"),
        h.step("Write to Log", text="still running"),
    ), "-L", timeout=30, env={"ZELKO_NO_POWER": "1"})
    for line in ("Logoff at [Step 1]...", "Rebooting at [Step 2]...", "Shutdown at [Step 3]...",
                 "still running"):
        assert line in r.new_log
    for flags in (0, 6, 5):
        assert f"exit_windows({flags}) skipped" in r.stderr


@both
def test_windows_api_steps_fail_plainly(h):
    call = '%n = strlen( "four" )' if h.native else '%n = lstrlenA( "four" )'
    r = h.zelko(h.script(
        h.step("Windows API", text=call),
        h.step("Write to Log", text="length %n"),
        h.step("Windows API", text="ZelkoNoSuchFunction( 1 )", onfail="Silent"),
        h.step("Write to Log", text="not reached"),
    ), "-L", timeout=30)
    assert "length 4" in r.new_log
    assert 'The function call "ZelkoNoSuchFunctionExA" could not be located' in r.new_log
    assert "not reached" not in r.new_log


@wine_only
def test_image_capture_writes_a_bitmap(h):
    picture = h.tmp / "area.bmp"
    h.zelko(h.script(
        out(h, "Image Capture", "File", "Z:" + str(picture).replace("/", "\\"),
            options="Area", value1="5,5", value2="40,30"),
    ), timeout=30)
    data = picture.read_bytes()
    assert data[:2] == b"BM"
    assert int.from_bytes(data[18:22], "little") == 40
    assert int.from_bytes(data[22:26], "little") == 30


@native_only
def test_a_value_too_large_for_the_store_lives_in_a_side_file(h):
    fresh(h)
    temp = h.tmp / "temp"
    temp.mkdir()
    big = "".join(chr(ord("a") + i % 26) for i in range(1_200_000))
    script = h.script(set_var(h, "huge", big))
    h.zelko(script, timeout=60, env={"TMPDIR": str(temp)})
    side = temp / "SOFTWARE_Zelko_UserVariables_huge.dat"
    assert variable(h, "huge") == f"FILE::{side}"
    assert side.read_bytes() == big.encode()
    h.zelko(h.script(out(h, "Delete Variable", "Variable", "huge")), timeout=30,
            env={"TMPDIR": str(temp)})
    assert variable(h, "huge") is None
    assert not side.exists()


@both
def test_increment_decrement_and_references(h):
    fresh(h)
    h.zelko(h.script(
        set_var(h, "Count", "7"),
        out(h, "Increment Variable", "Variable", "%count"),
        out(h, "Decrement Variable", "Variable", "%below"),
        set_var(h, "i", "3"),
        set_var(h, "%list[%i]", "third"),
        set_var(h, "copy", "%COUNT and %list[%i]"),
        set_var(h, "{2}", "in a register"),
        set_var(h, "from_register", "{2}"),
    ), timeout=30)
    assert variable(h, "count") == "8"
    assert variable(h, "below") == "-1"
    assert variable(h, "list[3]") == "third"
    assert variable(h, "copy") == "8 and third"
    assert variable(h, "from_register") == "in a register"
    fresh(h)


@both
def test_clipboard_action_and_destination(h):
    fresh(h)
    h.zelko(h.script(
        h.step("Set Clipboard Text", text="clip one"),
        set_var(h, "first", "{CLIPBOARD}"),
        out(h, "Set Variable", "Clipboard", "", text="clip two"),
        set_var(h, "second", "{CLIPBOARD}"),
        h.step("Clear Clipboard"),
        set_var(h, "third", "[{CLIPBOARD}]"),
    ), timeout=30)
    assert variable(h, "first") == "clip one"
    assert variable(h, "second") == "clip two"
    assert variable(h, "third") == "[]"
    fresh(h)


@both
def test_command_line_variables_are_read_by_the_script(h):
    fresh(h)
    h.zelko(h.script(set_var(h, "seen", "%greeting, %Who")), "%greeting=hello", "%who=world",
            timeout=30)
    assert variable(h, "seen") == "hello, world"
    fresh(h)


@both
def test_two_instances_share_variables(h):
    fresh(h)
    # The first instance looks its references up before the second one adds and deletes
    # variables, and again after: what it knew before must not hide the changes.
    first = h.zelko(h.script(
        set_var(h, "doomed", "still here"),
        set_var(h, "first_before", "%second_value/%doomed"),
        set_var(h, "first_ready", "1"),
        h.step("Delay", timeout="4"),
        set_var(h, "first_saw", "%second_value"),
        set_var(h, "first_after", "%doomed"),
    ), "-L", timeout=60, wait=False)
    deadline = time.monotonic() + 20
    while variable(h, "first_ready") != "1":
        assert time.monotonic() < deadline, "the first instance never set its variable"
        time.sleep(0.2)
    exe = second_runner(h, "second")
    second = start_second(h, exe, h.script(
        set_var(h, "second_value", "from the second"),
        set_var(h, "second_saw", "%first_ready"),
        out(h, "Delete Variable", "Variable", "doomed"),
    ))
    assert second.wait(30).returncode is not None
    first.wait(60)
    assert variable(h, "second_saw") == "1"
    assert variable(h, "first_before") == "%second_value/still here"
    assert variable(h, "first_saw") == "from the second"
    assert variable(h, "first_after") == "%doomed"
    fresh(h)
