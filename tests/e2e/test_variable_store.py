"""The variable store seen from outside a running program: values written or deleted by another
program while a run goes on, and a value that must survive the program being killed."""

import time

from harness import both, read_log

VARS_KEY = "HKCU\\Software\\Zelko\\UserVariables"


def set_var(h, name, text):
    return h.step("Set Variable", text=text, output="Variable", output_target=name)


def variable(h, name):
    found = h.reg_query(f"{VARS_KEY}\\{name}")
    return None if found is None else found[1]


def wait_until(what, test, timeout=30):
    deadline = time.monotonic() + timeout
    while not test():
        assert time.monotonic() < deadline, f"never: {what}"
        time.sleep(0.1)


def kill(h, run):
    """Ends the running program at once, as a crash would."""
    if h.native:
        run.proc.kill()
    else:
        h.run(["taskkill", "/F", "/IM", run.exe.name], wine=True)
    run.wait(30)


@both
def test_outside_writes_and_deletes_are_seen_by_a_running_program(h):
    h.reg_delete(VARS_KEY, key=True)
    h.reg_set(f"{VARS_KEY}\\go", "REG_SZ", "0")
    h.reg_set(f"{VARS_KEY}\\changed", "REG_SZ", "old")
    h.reg_set(f"{VARS_KEY}\\doomed", "REG_SZ", "here")
    # The run reads every name first (so it holds them in memory), then waits for the go.
    run = h.zelko(h.script(
        set_var(h, "before", "%changed/%doomed/%added"),
        set_var(h, "ready", "1"),
        h.step("Start 'For' Loop", text="600"),
        h.step("Delay", timeout="0.05"),
        h.step("IF Expression", text="%go = 1"),
        h.step("Break out of Loop"),
        h.step("END IF"),
        h.step("NEXT LOOP"),
        set_var(h, "after", "%changed/%doomed/%added"),
    ), timeout=60, wait=False)
    wait_until("the run is ready", lambda: variable(h, "ready") == "1")
    h.reg_set(f"{VARS_KEY}\\changed", "REG_SZ", "new")
    h.reg_delete(f"{VARS_KEY}\\doomed")
    h.reg_set(f"{VARS_KEY}\\added", "REG_SZ", "fresh")
    h.reg_set(f"{VARS_KEY}\\go", "REG_SZ", "1")
    assert run.wait(60).code == 0
    assert variable(h, "before") == "old/here/%added"
    assert variable(h, "after") == "new/%doomed/fresh"
    h.reg_delete(VARS_KEY, key=True)


@both
def test_a_written_variable_survives_the_program_being_killed(h):
    h.reg_delete(VARS_KEY, key=True)
    run = h.zelko(h.script(
        h.step("Increment Variable", output="Variable", output_target="count"),
        set_var(h, "last", "written before the kill %count"),
        h.step("Delay", timeout="30"),
    ), "-L", timeout=60, wait=False)
    wait_until("the delay began", lambda: "Duration: 30 second(s)" in read_log(run.run_dir, run.exe))
    kill(h, run)
    assert variable(h, "last") == "written before the kill 1"
    assert variable(h, "count") == "1"
    h.reg_delete(VARS_KEY, key=True)
