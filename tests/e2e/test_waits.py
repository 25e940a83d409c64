"""Waits end to end: a file written a moment later, a folder that changes, the date, a window
that opens late and closes, the clipboard, typed text, a key, the mouse, a pixel that changes
colour, a picture that shows up, idleness; a time-out handled by its failure mode; a stop
request ending every kind of wait at once; "Wait for Restart" writing and taking away its Run
entry. The tests act on the desktop only after the run logged that its wait began."""

import time

from harness import both, native_only, read_log, win_path, wine_only
from painter import Painter, desktop, needle, write_bmp
from test_failure_modes import stop_running, wait_for_log
from testapp import TestApp

RUN_KEY = "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Run\\script.zks"
VK_F7 = 0x76


def path_of(h, p):
    return str(p) if h.native else win_path(p)


def waiting(h, step, *more, args=("-L",)):
    """Starts a run whose first step is the wait; returns once the wait has begun."""
    run = h.zelko(h.script(step, *more, h.step("Write to Log", text="after the wait")), *args, wait=False)
    # The run folder's log keeps the earlier runs: this run's first step is one more.
    wait_for_log(run, "[STEP 1]", count=run.log_before.count("[STEP 1]") + 1)
    return run


def ended_well(r):
    assert r.code == 0, r.log
    assert "after the wait" in r.new_log and "RUN FAILED" not in r.new_log, r.new_log


@both
def test_a_file_written_later_and_a_folder_that_changes(h):
    report = h.tmp / "report.txt"
    run = waiting(h, h.step("Wait for File", text=path_of(h, report), options="Exist", timeout="30",
                            onfail="Stop Silently"))
    time.sleep(1)
    report.write_text("done")
    ended_well(run.wait(30))

    inbox = h.tmp / "inbox"
    inbox.mkdir()
    run = waiting(h, h.step("Wait for Folder", text=path_of(h, inbox), timeout="30", onfail="Stop Silently"))
    # The first poll comes after a second and starts the watcher; when it starts is up to
    # the machine, so letters keep coming until the wait has seen one.
    for n in range(40):
        time.sleep(0.5)
        (inbox / f"letter{n}.txt").write_text("hello")
        if run.proc.poll() is not None:
            break
    ended_well(run.wait(30))


@both
def test_a_time_out_goes_to_the_failure_mode(h):
    r = h.zelko(h.script(
        h.step("Wait for File", text="no-such-file.txt", options="Exist", timeout="1", onfail="Jump to Label",
               onfail_target="late"),
        h.step("Write to Log", text="not here"),
        h.step("Label", text="late"),
        h.step("Wait for Date/Time", text="00:00:00", timeout="5"),
        h.step("Write to Log", text="after the wait"),
    ), "-L")
    ended_well(r)
    assert "not here" not in r.new_log
    assert '    Jumping to label "late"' in r.new_log
    assert '"00:00:00" Done!  Final Comparison: ' in r.new_log


@wine_only
def test_a_window_that_opens_late_and_closes(h):
    run = waiting(h, h.step("Wait for Window", text="Zelko Test App", value1="Open", timeout="30",
                            onfail="Stop Silently"),
                  h.step("Get Window Info", options="Class", output="Variable", output_target="%class"))
    time.sleep(2)
    app = TestApp(h)
    ended_well(run.wait(30))
    assert h.reg_query("HKCU\\Software\\Zelko\\UserVariables\\class") == ("REG_SZ", "ZelkoTestApp")
    h.reg_delete("HKCU\\Software\\Zelko\\UserVariables\\class")
    run = waiting(h, h.step("Wait for Window", text="Zelko Test App", value1="Close", timeout="30",
                            onfail="Stop Silently"))
    app.proc.kill()
    ended_well(run.wait(30))


@wine_only
def test_the_clipboard_typed_text_a_key_and_the_mouse(h):
    desktop(h, "--clipboard", "")
    run = waiting(h, h.step("Wait for Clipboard", text="HELLO", options="Partial", timeout="30",
                            onfail="Stop Silently"))
    desktop(h, "--clipboard", "well hello there")
    ended_well(run.wait(30))

    run = waiting(h, h.step("Wait for Typed Text", text="abc", timeout="30", onfail="Stop Silently"))
    time.sleep(0.5)
    desktop(h, "--type", "xabc", 60)
    ended_well(run.wait(30))

    run = waiting(h, h.step("Wait for Keypress", text="{F7}", timeout="30", onfail="Stop Silently"))
    time.sleep(0.6)
    h.press_key(VK_F7, 400)
    ended_well(run.wait(30))

    desktop(h, "--cursor", 100, 100)
    run = waiting(h, h.step("Wait for Mouse", options="Move", timeout="30", onfail="Stop Silently"))
    time.sleep(0.6)
    desktop(h, "--cursor", 300, 200)
    ended_well(run.wait(30))


@wine_only
def test_a_pixel_that_changes_and_a_picture_that_shows(h):
    picture = write_bmp(h.tmp / "needle.bmp", needle())
    painter = Painter(h, ("pixel", 640, 500, "102030"), ("show", picture, 300, 300), "hidden")
    run = waiting(h, h.step("Wait for Pixel", text="#A0B0C0", value2="600,450", value3="700,550", timeout="30",
                            output="Variable", output_target="%at", onfail="Stop Silently"))
    time.sleep(1)
    painter.recolour(0, 0xA0, 0xB0, 0xC0)
    ended_well(run.wait(30))
    assert h.reg_query("HKCU\\Software\\Zelko\\UserVariables\\at") == ("REG_SZ", "640, 500")

    run = waiting(h, h.step("Wait for Image", text=win_path(picture), timeout="30", output="Variable",
                            output_target="%at", onfail="Stop Silently"))
    time.sleep(1)
    painter.show(1)
    ended_well(run.wait(30))
    assert h.reg_query("HKCU\\Software\\Zelko\\UserVariables\\at") == ("REG_SZ", "300, 300")
    h.reg_delete("HKCU\\Software\\Zelko\\UserVariables\\at")
    # Searched again at each poll, the picture's lines are logged once.
    assert run.result.new_log.count("    Searching for image (#1)") == 1
    painter.close()


@wine_only
def test_idleness_and_the_screen_saver(h):
    desktop(h, "--cursor", 10, 10)
    r = h.zelko(h.script(
        h.step("Wait for Idle", text="0", timeout="30", onfail="Stop Silently"),
        h.step("Wait for Screen Saver", timeout="1", onfail="ignore"),
        h.step("Write to Log", text="after the wait"),
    ), "-L")
    ended_well(r)


def stop_cases(h):
    folder = h.tmp / "watched"
    folder.mkdir(exist_ok=True)
    cases = [
        h.step("Wait for File", text="never.txt", options="Exist"),
        h.step("Wait for Folder", text=path_of(h, folder)),
        h.step("Wait for Date/Time", text="10:00", value1="2999-01-01"),
    ]
    if not h.native:
        cases += [
            h.step("Wait for Clipboard", text="never", options="Exact"),
            h.step("Wait for Window", text="No such window", value1="Open"),
            h.step("Wait for Pixel", text="#010203"),
            h.step("Wait for Image", text="F0F*9"),
            h.step("Wait for Typed Text", text="never"),
            h.step("Wait for Idle", text="3600"),
            h.step("Wait for Screen Saver"),
            h.step("Wait for Keypress", text="{F9}", timeout="600"),
            h.step("Wait for Mouse", options="Left", timeout="600"),
        ]
    return cases


@both
def test_a_stop_ends_every_kind_of_wait(h):
    for step in stop_cases(h):
        run = h.zelko(h.script(step, h.step("Write to Log", text="not reached")), "-L", wait=False)
        wait_for_log(run, "[STEP 1]")
        time.sleep(0.3)
        asked = time.monotonic()
        stop_running(h, run)
        r = run.wait(30)
        assert time.monotonic() - asked < 5, step
        assert "Stopping run at [STEP 1]" in r.new_log, (step, r.new_log)
        assert "[STEP 2]" not in r.new_log, step


@both
def test_wait_for_restart_writes_and_takes_away_its_entry(h):
    h.reg_delete(RUN_KEY)
    script = h.script(h.step("Write to Log", text="before"), h.step("Wait for Restart", options="Temp"),
                      h.step("Write to Log", text="after the wait"))
    r = h.zelko(script, "-L")
    entry = h.reg_query(RUN_KEY)
    assert entry is not None and entry[0] == "REG_SZ"
    assert entry[1].endswith(" -s 2"), entry
    assert "    Successfully saved restart configuration" in r.new_log
    assert f"    Script will be launched next time Windows is started [{entry[1]}]" in r.new_log
    assert "after the wait" not in r.new_log
    # Started again as the entry says: from the wait, which takes the entry away and goes on.
    r = h.zelko(script, "-L", "-s", "2")
    ended_well(r)
    assert "before" not in r.new_log
    assert h.reg_query(RUN_KEY) is None
