"""The run engine end to end: the log of whole runs, skipped steps, breakpoints, unknown
actions, the exit code and stopping a run with the stop key."""

import re
import time

from harness import both, read_log, wine_only

LOG_LEVEL = "HKCU\\Software\\Zelko\\LogLevel"
RETURN_CODE = "HKCU\\Software\\Zelko\\DefaultReturnCode"
VK_PAUSE = 0x13


def lines_of(h, log):
    """The log's lines with clock values masked and the script's path made <SCRIPT>."""
    text = re.sub(r'"[^"\r\n]*script\.zks"', '"<SCRIPT>"', h.mask_times(log))
    return text.split("\r\n")


def sample_script(h):
    """Every simple kind of step: a comment, labels, a delay, text for the log, a step of the
    internet family (which always fails; its failure is ignored) and a disabled step."""
    return h.script(
        h.step("Comment", text="first"),
        h.step("Label", text="Start"),
        h.step("Delay", timeout="0.2"),
        h.step("Write to Log", text="hello 100% %s%s%n"),
        h.step("Start Browser", text="http://example.com", onfail="Ignore"),
        h.step("Comment", text="skipped", status="1"),
        h.step("Label", text="End"),
    )


def wait_for_log(run, text, timeout=20):
    """Waits until the running program's log holds `text`."""
    deadline = time.monotonic() + timeout
    while text not in read_log(run.run_dir, run.exe):
        assert time.monotonic() < deadline, f"the log never showed {text!r}"
        time.sleep(0.1)


def with_log_level(h, level, run):
    h.reg_set(LOG_LEVEL, "REG_DWORD", level)
    try:
        return run()
    finally:
        h.reg_delete(LOG_LEVEL)


HEADER = [
    " ",
    "---- START OF RUN ------------------------------------------",
    'SCRIPT: "<SCRIPT>"',
    "TIME:   <TIME>",
]
SUMMARY = [
    'Run Completed: "<SCRIPT>"',
    "Run Completed on [STEP 7] at <TIME>   ELAPSED TIME: <ELAPSED>   STEPS RUN: 6 steps",
    "==== END OF RUN ============================================",
    " ",
    "",
]


@both
def test_whole_run_at_normal_level(h):
    r = with_log_level(h, 1, lambda: h.zelko(sample_script(h), timeout=30))
    assert r.code == 0
    assert lines_of(h, r.new_log) == HEADER + [
        '[STEP 1]: Comment "first"',
        '[STEP 2]: Label "Start"',
        "[STEP 3]: Delay",
        "    Duration: 0.2 second(s)",
        '[STEP 4]: Write to Log "hello 100% %s%s%n"',
        "hello 100% %s%s%n",
        '[STEP 5]: Start Browser "http://example.com"',
        "    Failure Mode: Ignore",
        '[STEP 7]: Label "End"',
    ] + SUMMARY


@both
def test_whole_run_at_high_level(h):
    r = h.zelko(sample_script(h), "-L", timeout=30)
    assert r.code == 0
    assert lines_of(h, r.new_log) == HEADER + [
        "LOG LEVEL HIGH",
        '[STEP 1] (<TIME>):  Comment  "first"',
        "    [STEP 1] Return: Success",
        '[STEP 2] (<TIME>):  Label  "Start"',
        "    [STEP 2] Return: Success",
        "[STEP 3] (<TIME>):  Delay ",
        "    Duration: 0.2 second(s)",
        "    [STEP 3] Return: Success",
        '[STEP 4] (<TIME>):  Write to Log  "hello 100% %s%s%n"',
        "hello 100% %s%s%n",
        "    [STEP 4] Return: Success",
        '[STEP 5] (<TIME>):  Start Browser  "http://example.com"',
        "    [STEP 5] Return: Failure",
        "    Failure Mode: Ignore",
        '[STEP 6]: (SKIPPED) "Comment"',
        '[STEP 7] (<TIME>):  Label  "End"',
        "    [STEP 7] Return: Success",
    ] + SUMMARY


@both
def test_disabled_first_step_and_a_breakpoint(h):
    script = h.script(
        h.step("Write to Log", text="not me", status="1"),
        h.step("Write to Log", text="ran"),
        h.step("Write to Log", text="stopped here", status="2"),
        h.step("Write to Log", text="never"),
    )
    r = h.zelko(script, "-L", timeout=30)
    lines = lines_of(h, r.new_log)
    assert "ran" in lines
    assert "not me" not in lines and "stopped here" not in lines and "never" not in lines
    assert '[STEP 3]: <<BREAKPOINT>> "Write to Log"' in lines
    assert ("Run Completed on [STEP 3] at <TIME>   ELAPSED TIME: <ELAPSED>   STEPS RUN: 1 step"
            in lines)
    assert not any("Failure Mode" in line for line in lines)


@both
def test_unknown_action_ends_the_run(h):
    script = h.script(h.step("Write to Log", text="before"), h.step("No Such Action"),
                      h.step("Write to Log", text="after"))
    r = h.zelko(script, "-L", timeout=30)
    lines = lines_of(h, r.new_log)
    assert "before" in lines and "after" not in lines
    assert "Invalid next step in File 1 at [STEP 2]!  Discontinuing Execution" in lines
    assert "Run Completed on [STEP 2] at <TIME>   ELAPSED TIME: <ELAPSED>   STEPS RUN: 1 step" in lines


@both
def test_unknown_action_as_the_start_step_is_a_run_error(h):
    script = h.script(h.step("Write to Log", text="before"), h.step("No Such Action"))
    answer = None if h.native else h.answer_box("Run Error", "OK")
    r = h.zelko(script, "-L", "-S", "2", timeout=30)
    text = r.stderr if h.native else answer.wait()[1]
    assert re.search(r'Invalid \[STEP 2\] in "[^"]*script\.zks"!\n\nDiscontinuing Execution', text)
    assert "before" not in lines_of(h, r.new_log)
    assert r.code == 0


@both
def test_an_empty_script_starts_no_run(h):
    answer = None if h.native else h.answer_box("System Message", "OK")
    r = h.zelko("<Zelko>\r\n</Zelko>\r\n", "-L", timeout=30)
    text = r.stderr if h.native else answer.wait()[1]
    assert "The file is empty.\n\nPlease add commands before using this feature." in text
    assert r.code == 0
    assert "START OF RUN" not in r.new_log


@both
def test_exit_code_is_the_default_return_code_when_the_script_sets_none(h):
    stops = h.script(h.step("Start Browser", onfail="Stop Silently"))
    h.reg_delete(RETURN_CODE)
    assert h.zelko(stops, timeout=30).code == 0
    h.reg_set(RETURN_CODE, "REG_DWORD", 17)
    try:
        assert h.zelko(stops, timeout=30).code == 17
        assert h.zelko(h.script(h.step("Comment")), timeout=30).code == 17
    finally:
        h.reg_delete(RETURN_CODE)


@wine_only
def test_stop_key_ends_a_long_delay(h):
    run = h.zelko(h.script(h.step("Delay", timeout="30"), h.step("Write to Log", text="never")),
                  "-L", wait=False, timeout=60)
    wait_for_log(run, "Duration: 30 second(s)")
    pressed = time.monotonic()
    h.press_key(VK_PAUSE)
    r = run.wait(20)
    assert time.monotonic() - pressed < 5
    lines = lines_of(h, r.new_log)
    assert "Stopping run at [STEP 1]  Flags: 1/19/0" in lines
    assert "never" not in lines
    assert "==== END OF RUN ============================================" in lines
