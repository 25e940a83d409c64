"""Failure modes end to end: what the run does when a step fails, what the log and the boxes
show. Steps of the internet family fail every time, so they stand for any failing step."""

import re
import signal
import time

from harness import both, native_only, read_log, win_path, wine_only

LOG_LEVEL = "HKCU\\Software\\Zelko\\LogLevel"
FAIL_STEP = "HKCU\\Software\\Zelko\\FailStep"
VARS_KEY = "HKCU\\Software\\Zelko\\UserVariables"
CAPTION = "script.zks - Step 1"
WM_COMMAND = 0x0111
STOP = 1032


def failing(h, mode, target="", **more):
    return h.step("Start Browser", onfail=mode, onfail_target=target, **more)


def report(step=1):
    return ["Failure during Run", "", "File: script.zks", f"Step: {step}", "Time: <TIME>",
            'Action: "Start Browser" ']


def lines_of(h, log):
    return h.mask_times(log).split("\r\n")


def steps_part(h, log):
    """The log between the run header and the summary."""
    lines = lines_of(h, log)
    start = next(i for i, line in enumerate(lines) if line.startswith("TIME:"))
    end = next(i for i, line in enumerate(lines) if line.startswith("Run Completed: "))
    return [line for line in lines[start + 1:end] if line != "LOG LEVEL HIGH"]


def run_logged(h, script, *args, timeout=30, **kw):
    """A run at the normal log level."""
    h.reg_set(LOG_LEVEL, "REG_DWORD", 1)
    try:
        return h.zelko(script, *args, timeout=timeout, **kw)
    finally:
        h.reg_delete(LOG_LEVEL)


def box_text(h, result, answer, title):
    """The text of the box titled `title`: answered under Wine, written to stderr natively."""
    if h.native:
        prefix = f"[{title}] "
        assert prefix in result.stderr, result.stderr
        return result.stderr[result.stderr.index(prefix) + len(prefix):]
    code, text = answer.wait()
    assert code == 0, f"no box titled {title!r}"
    return text


def wait_for_log(run, text, count=1, timeout=20):
    deadline = time.monotonic() + timeout
    while read_log(run.run_dir, run.exe).count(text) < count:
        assert time.monotonic() < deadline, f"the log never showed {text!r} {count} times"
        time.sleep(0.1)


def stop_running(h, run):
    """Asks a running program to stop its run, as the Stop command does."""
    if h.native:
        run.proc.send_signal(signal.SIGTERM)
        return
    done = h.run([h._app("send_command"), "--timeout", "20", "ZelkoClass", str(WM_COMMAND),
                  f"{STOP}:0", "0"], wine=True)
    assert done.returncode == 0, done.stderr


@both
def test_stop_silently_reports_and_stops(h):
    h.reg_delete(FAIL_STEP)
    script = h.script(failing(h, "Stop Silently"), h.step("Write to Log", text="after"))
    r = run_logged(h, script)
    assert steps_part(h, r.new_log) == ["[STEP 1]: Start Browser", "    Failure Mode: Stop Silently",
                                    *report(), "RUN FAILED"]
    assert "Run Completed on [STEP 1] at <TIME>" in h.mask_times(r.new_log)
    assert h.reg_query(FAIL_STEP) == ("REG_DWORD", 1)
    h.reg_delete(FAIL_STEP)


@both
def test_modes_that_go_on(h):
    cases = [
        # mode, target, the lines after the step's own, whether FailStep is written
        ("ignore", "", ["    Failure Mode: ignore"], False),
        ("Jump to Label", "end", ["    Failure Mode: Jump to Label", *report(),
                                  '    Jumping to label "end" [script.zks - STEP 4]'], False),
        ("Jump to Label", "{step 5}", ["    Failure Mode: Jump to Label", *report(),
                                       '    Jumping to label "{step 5}" [script.zks - STEP 5]'], False),
    ]
    for mode, target, expected, fail_step in cases:
        h.reg_delete(FAIL_STEP)
        script = h.script(failing(h, mode, target), h.step("Write to Log", text="next"),
                          h.step("Label", text="End", status="1"), h.step("Label", text="End"),
                          h.step("Write to Log", text="last"))
        r = run_logged(h, script)
        lines = steps_part(h, r.new_log)
        assert lines[1:1 + len(expected)] == expected, (mode, target, lines)
        assert ("next" in lines) == (mode == "ignore"), mode
        assert "last" in lines and "RUN FAILED" not in lines, mode
        assert (h.reg_query(FAIL_STEP) is not None) == fail_step, mode


@both
def test_retry_tries_the_step_once_more_per_allowed_retry(h):
    r = run_logged(h, h.script(failing(h, "Retry", "2")))
    lines = steps_part(h, r.new_log)
    assert lines.count("[STEP 1]: Start Browser") == 3
    assert "    Retrying step (retry 1 of 2)" in lines
    assert "    Retrying step (retry 2 of 2)" in lines
    assert lines[-1] == "RUN FAILED" and lines.count("RUN FAILED") == 1


@both
def test_timeout_tries_the_step_until_it_has_passed(h):
    started = time.monotonic()
    r = run_logged(h, h.script(failing(h, "Stop Silently", timeout="1")))
    assert time.monotonic() - started >= 1
    lines = steps_part(h, r.new_log)
    assert lines[:2] == ["[STEP 1]: Start Browser", "    Failure Mode: Stop Silently"]
    assert lines[-1] == "RUN FAILED"


@both
def test_no_failure_mode_shows_the_report_and_stops(h):
    answer = None if h.native else h.answer_box(CAPTION, "OK")
    r = run_logged(h, h.script(failing(h, ""), h.step("Write to Log", text="after")))
    text = box_text(h, r, answer, CAPTION)
    assert re.match(r'Failure during Run\n\nFile:\tscript\.zks\nStep:\t1\nTime:\t\d\d:\d\d\n'
                    r'Action:\t"Start Browser"\t', text), text
    lines = steps_part(h, r.new_log)
    assert "    Failure Mode: (no failure mode selected)" in lines
    assert lines[-1] == "RUN FAILED" and "after" not in lines


@both
def test_error_and_continue_shows_one_box_for_failures_close_together(h):
    answer = None if h.native else h.answer_box(CAPTION, "OK")
    script = h.script(failing(h, "Display Error and Continue"),
                      failing(h, "Display Error and Continue"),
                      h.step("Write to Log", text="after"))
    # A second box would wait for an answer that never comes, and the run would time out.
    r = run_logged(h, script, timeout=40)
    box_text(h, r, answer, CAPTION)
    if h.native:
        assert r.stderr.count("Failure during Run") == 1
    lines = steps_part(h, r.new_log)
    assert "after" in lines and "RUN FAILED" not in lines
    assert lines.count("Failure during Run") == 2


@wine_only
def test_ask_lets_the_user_choose(h):
    for button, line, goes_on in (("No", "    User chose to STOP", False),
                                  ("Yes", "    User chose to CONTINUE", True)):
        answer = h.answer_box(CAPTION, button)
        r = run_logged(h, h.script(failing(h, "Ask to Continue"), h.step("Write to Log", text="after")))
        code, text = answer.wait()
        assert code == 0 and text.startswith("Failure during Run") and text.endswith("\n\nContinue?")
        lines = steps_part(h, r.new_log)
        assert line in lines
        assert ("after" in lines) == goes_on and ("RUN FAILED" in lines) != goes_on


@both
def test_a_missing_label_stops_the_run(h):
    answer = None if h.native else h.answer_box(CAPTION, "OK")
    script = h.script(failing(h, "Jump to Label", "Nowhere"),
                      h.step("Label", text="Nowhere", status="1"))
    r = run_logged(h, script)
    assert box_text(h, r, answer, CAPTION).startswith('Label "Nowhere" not found')
    lines = steps_part(h, r.new_log)
    assert lines[-2:] == ['    Label "Nowhere" not found', "RUN FAILED"]


@both
def test_variable_counts_the_failures(h):
    h.reg_delete(f"{VARS_KEY}\\fails")
    try:
        r = run_logged(h, h.script(failing(h, "Variable", "fails"), failing(h, "Variable", "fails")))
        lines = steps_part(h, r.new_log)
        assert "    Incrementing variable '%fails' = 1" in lines
        assert "    Incrementing variable '%fails' = 2" in lines
        assert h.reg_query(f"{VARS_KEY}\\fails") == ("REG_SZ", "2")
    finally:
        h.reg_delete(f"{VARS_KEY}\\fails")


@both
def test_restart_goes_back_to_the_first_step(h):
    h.reg_set(LOG_LEVEL, "REG_DWORD", 1)
    try:
        run = h.zelko(h.script(h.step("Write to Log", text="top"), failing(h, "Restart")),
                      wait=False, timeout=60)
        wait_for_log(run, "    Restarting Run at at [Step 1]", count=3)
        stop_running(h, run)
        r = run.wait(20)
    finally:
        h.reg_delete(LOG_LEVEL)
    lines = lines_of(h, r.new_log)
    assert lines.count("top") >= 3
    assert any(line.startswith("Stopping run at [STEP ") for line in lines)


@both
def test_program_mode_starts_a_program_then_stops(h):
    marker = h.tmp / "started.txt"
    if h.native:
        command = f"touch {marker}"
    else:
        command = f'cmd.exe /c echo started > "{win_path(marker)}"'
    r = run_logged(h, h.script(failing(h, "Run Program", command)))
    lines = steps_part(h, r.new_log)
    assert lines[-2:] == [f"    Running program: [{command}]", "RUN FAILED"]
    # Under Wine the test launcher ends the programs a run started when the run ends, which may
    # be before the program has done anything: there the log is the evidence.
    if h.native:
        deadline = time.monotonic() + 10
        while not marker.exists() and time.monotonic() < deadline:
            time.sleep(0.1)
        assert marker.exists()
    r = run_logged(h, h.script(failing(h, "Run Program", "no_such_program_zk.exe")))
    assert steps_part(h, r.new_log)[-3:] == ["    Running program: [no_such_program_zk.exe]",
                                         '    Unable to start program "no_such_program_zk.exe"',
                                         "RUN FAILED"]


@wine_only
def test_failure_screenshot_is_a_bitmap_beside_the_log(h):
    r = run_logged(h, h.script(failing(h, "Stop Silently", onfail_image="1")))
    shots = list(r.dir.glob("zelkoLog [[]Step 1[]] FAILURE *.bmp"))
    assert len(shots) == 1, list(r.dir.iterdir())
    assert re.fullmatch(r"zelkoLog \[Step 1\] FAILURE \d{4}-\d\d-\d\d_\d{6}\.bmp", shots[0].name)
    data = shots[0].read_bytes()
    assert data[:2] == b"BM"
    assert int.from_bytes(data[2:6], "little") == len(data)
    width, height = int.from_bytes(data[18:22], "little"), int.from_bytes(data[22:26], "little")
    bits = int.from_bytes(data[28:30], "little")
    assert (width, height) == (1280, 1024) and bits in (24, 32)
    assert "Screenshot not saved" not in r.new_log


@native_only
def test_failure_screenshot_without_a_screen_is_noted(h):
    r = run_logged(h, h.script(failing(h, "Stop Silently", onfail_image="1")))
    assert "    Screenshot not saved: no screen to capture on this system" in lines_of(h, r.new_log)


@both
def test_failure_log_flag_writes_the_report_when_logging_is_off(h):
    h.reg_delete(LOG_LEVEL)
    r = h.zelko(h.script(h.step("Comment"), failing(h, "Stop Silently", onfail_log="1")), timeout=30)
    assert lines_of(h, r.new_log) == [*report(step=2), ""]
