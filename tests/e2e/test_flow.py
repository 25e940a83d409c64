"""Control flow end to end: IF blocks, loops of every kind that a test can feed, labels and
calls, run repeats and exit codes. Where the order of steps is the point, whole parts of the
run log are compared."""

from pathlib import Path

from harness import both, win_path, wine_only
from testapp import TestApp

LOG_LEVEL = "HKCU\\Software\\Zelko\\LogLevel"
FIXTURES = Path(__file__).resolve().parents[1] / "fixtures" / "flow"


def lines_of(h, log):
    return h.mask_times(log).split("\r\n")


def steps_part(h, log):
    """The lines of each run between its header and its summary, runs one after another."""
    lines = lines_of(h, log)
    out, inside = [], False
    for line in lines:
        if line.startswith("TIME:"):
            inside = True
        elif line.startswith("Run Completed: "):
            inside = False
        elif inside and line != "LOG LEVEL HIGH":
            out.append(line)
    return out


def run_logged(h, *steps, timeout=60, **kw):
    """Runs the steps as a script at the normal log level."""
    h.reg_set(LOG_LEVEL, "REG_DWORD", 1)
    try:
        return h.zelko(h.script(*steps), timeout=timeout, **kw)
    finally:
        h.reg_delete(LOG_LEVEL)


def fixture_path(h, *parts):
    """A fixture file or folder as the runner names it."""
    path = FIXTURES.joinpath(*parts)
    return str(path) if h.native else win_path(path)


def separator(h):
    return "/" if h.native else "\\"


def written(h, log):
    """The lines that "Write to Log" steps wrote: every line that is not the runner's own."""
    own = ("[STEP", "    ", "Run ", "----", "====", "SCRIPT:", "TIME:", "LOG LEVEL", "Stopping run")
    return [line for line in lines_of(h, log) if line.strip() and not line.startswith(own)]


# ---------------------------------------------------------------- IF blocks


@both
def test_if_blocks_take_their_branches(h):
    r = run_logged(
        h,
        h.step("IF Text", text="x"),
        h.step("Comment", text="true branch"),
        h.step("ELSE"),
        h.step("Comment", text="else branch"),
        h.step("END IF"),
        h.step("IF Text", text=""),
        h.step("Comment", text="skipped"),
        h.step("IF Text", text="y", options="ELSE IF"),
        h.step("Comment", text="else if branch"),
        h.step("ELSE"),
        h.step("Comment", text="last branch"),
        h.step("END IF"),
    )
    assert r.code == 0
    assert steps_part(h, r.log) == [
        '[STEP 1]: IF Text "x"',
        "    Text Strings:  [] (len:0) -- [x] (len:1)",
        '    "IF" check evaluated to TRUE',
        '[STEP 2]: Comment "true branch"',
        "[STEP 3]: ELSE",
        "    Jumping to next ELSE/END IF statement: [Step 5]",
        "[STEP 5]: END IF",
        "    Closing IF block which evaluated to TRUE at [Step 1]",
        "[STEP 6]: IF Text",
        "    Text Strings:  [] (len:0) -- [] (len:0)",
        '    "IF" check evaluated to FALSE',
        "    Jumping to next ELSE/END IF statement: [Step 8]",
        '[STEP 8]: IF Text ELSE "y"',
        "    Text Strings:  [] (len:0) -- [y] (len:1)",
        '    "IF" check evaluated to TRUE',
        '[STEP 9]: Comment "else if branch"',
        "[STEP 10]: ELSE",
        "    Jumping to next ELSE/END IF statement: [Step 12]",
        "[STEP 12]: END IF",
        "    Closing IF block which evaluated to TRUE at [Step 8]",
    ]


@both
def test_quick_check_stops_the_run_when_the_text_equals(h):
    def check(tested):
        return run_logged(
            h,
            h.step("IF Text", text=tested, value1="abc",
                   options="Equals Exact Value,Quick Check,IF NOT", onfail="Stop Silently"),
            h.step("Write to Log", text="went on"),
        )

    stopped = check("abc")
    assert "RUN FAILED" in stopped.new_log
    assert "went on" not in written(h, stopped.new_log)
    assert '[STEP 1]: IF Text NOT (checkpoint) "abc"' in lines_of(h, stopped.new_log)
    went_on = check("abd")
    assert written(h, went_on.new_log) == ["went on"]


# ---------------------------------------------------------------- loops


@both
def test_for_loop_counts_and_ends_after_its_next_loop(h):
    r = run_logged(
        h,
        h.step("Start 'For' Loop", text="3", value1="1", value2="1"),
        h.step("Comment", text="body"),
        h.step("NEXT LOOP"),
        h.step("Start 'For' Loop", text="3", value1="5", value2="1"),
        h.step("Comment", text="never"),
        h.step("NEXT LOOP"),
    )
    body = ['[STEP 2]: Comment "body"', "[STEP 3]: NEXT LOOP",
            "    Jumping to START LOOP at [Step 1]...", '[STEP 1]: Start \'For\' Loop "3"']
    assert steps_part(h, r.log) == [
        '[STEP 1]: Start \'For\' Loop "3"',
        "    Loop 1 of 3", *body,
        "    Loop 2 of 3", *body,
        "    Loop 3 of 3", *body,
        "    END OF LOOP from [Step 1], Final Value: 3, Total Loops: 3, Continuing with [Step 4]...",
        '[STEP 4]: Start \'For\' Loop "3"',
        "    END OF LOOP from [Step 4], Final Value: 4, Total Loops: 0, Continuing with [Step 7]...",
    ]


@both
def test_loop_items_reach_the_output_variable(h):
    r = run_logged(
        h,
        h.step("Start 'For' Loop", text="7", value1="3", value2="2", output="Variable",
               output_target="n"),
        h.step("Write to Log", text="for %n {loop} {loop3}"),
        h.step("NEXT LOOP"),
        h.step("Start 'For' Loop", text="1", value1="5", value2="-2", output="Variable",
               output_target="n"),
        h.step("Write to Log", text="down %n"),
        h.step("NEXT LOOP"),
        h.step("Start Text Loop", text="a,b,c", value1=",", output="Variable",
               output_target="item"),
        h.step("Write to Log", text="text %item"),
        h.step("NEXT LOOP"),
        h.step("Start Text Loop", text="", value1=",", output="Variable", output_target="item"),
        h.step("Write to Log", text="never"),
        h.step("NEXT LOOP"),
        h.step("Start File Line Loop", text=fixture_path(h, "lines.txt"), output="Variable",
               output_target="line"),
        h.step("Write to Log", text="line [%line]"),
        h.step("NEXT LOOP"),
    )
    assert written(h, r.log) == [
        "for 3 3 003", "for 5 5 005", "for 7 7 007", "down 5", "down 3", "down 1",
        "text a", "text b", "text c",
        "line [alpha]", "line [beta]", "line []", "line [gamma]",
    ]


# A FOR inside a text loop inside an IF; the FOR's body calls a subroutine and breaks out of
# the FOR at item b, which also closes the IF block the Break stands in.
@both
def test_nested_loops_with_a_call_and_a_break(h):
    r = run_logged(
        h,
        h.step("IF Text", text="go"),                                            # 1
        h.step("Start Text Loop", text="a,b,c", value1=",", output="Variable",   # 2
               output_target="item"),
        h.step("Start 'For' Loop", text="2", value1="1", value2="1",             # 3
               output="Variable", output_target="n"),
        h.step("GOSUB Label", text="Show"),                                      # 4
        h.step("IF Text", text="%item", value1="b", options="Equals Exact Value"),  # 5
        h.step("Break out of Loop"),                                             # 6
        h.step("END IF"),                                                        # 7
        h.step("NEXT LOOP"),                                                     # 8
        h.step("NEXT LOOP"),                                                     # 9
        h.step("END IF"),                                                        # 10
        h.step("Exit Run", text="3"),                                            # 11
        h.step("Label", text="Show"),                                            # 12
        h.step("Write to Log", text="%item %n {loop}"),                          # 13
        h.step("Return from GOSUB"),                                             # 14
    )
    assert r.code == 3
    assert written(h, r.log) == ["a 1 1", "a 2 2", "b 1 1", "c 1 1", "c 2 2"]
    part = steps_part(h, r.log)
    assert part.count("    Leaving (and closing) IF block which was entered at [Step 5]") == 1
    assert part.count("    END OF LOOP from [Step 3], Final Value: 1, Total Loops: 0, "
                      "Continuing with [Step 9]...") == 1
    assert "    END OF LOOP from [Step 2], Final Value: 4, Total Loops: 3, " \
           "Continuing with [Step 10]..." in part
    assert part[-2:] == ["    Closing IF block which evaluated to TRUE at [Step 1]", "[STEP 11]: Exit Run \"3\""] \
        or part[-3:-1] == ["    Closing IF block which evaluated to TRUE at [Step 1]", "[STEP 11]: Exit Run \"3\""]


@both
def test_files_loop_walks_the_fixture_tree(h):
    sep = separator(h)
    tree = fixture_path(h, "tree")
    r = run_logged(
        h,
        h.step("Start Files Loop", text=tree + sep + "*.txt", options="Recursive",
               output="Variable", output_target="file"),
        h.step("Write to Log", text="%file"),
        h.step("NEXT LOOP"),
        h.step("Start Files Loop", text=tree + sep, output="Variable", output_target="file"),
        h.step("NEXT LOOP"),
    )
    part = steps_part(h, r.log)
    assert f"    3 total files match for file spec [{tree}{sep}*.txt]" in part
    assert "    END OF LOOP from [Step 1], Final Value: 4, Total Loops: 3, Continuing with [Step 4]..." in part
    assert f"    2 total files match for file spec [{tree}{sep}*.*]" in part
    assert "    END OF LOOP from [Step 4], Final Value: 3, Total Loops: 2, Continuing with [Step 6]..." in part


@both
def test_files_loop_items_are_full_paths_in_name_order(h):
    sep = separator(h)
    tree = fixture_path(h, "tree")
    r = run_logged(
        h,
        h.step("Start Files Loop", text=tree + sep + "*.txt", options="Recursive",
               output="Variable", output_target="file"),
        h.step("Write to Log", text="%file"),
        h.step("NEXT LOOP"),
        h.step("Start Folders Loop", text=tree + sep, options="Recursive",
               output="Variable", output_target="folder"),
        h.step("Write to Log", text="folder %folder"),
        h.step("NEXT LOOP"),
    )
    assert written(h, r.log) == [
        tree + sep + "top.txt",
        sep.join([tree, "sub", "inner.txt"]),
        sep.join([tree, "sub", "deeper", "deep.txt"]),
        "folder " + sep.join([tree, "sub"]),
        "folder " + sep.join([tree, "sub", "deeper"]),
    ]


@both
def test_registry_loop_lists_the_keys_a_test_wrote(h):
    base = "HKCU\\Software\\ZelkoFlowLoop"
    h.reg_delete(base, key=True)
    try:
        for name in ("Beta", "Alpha", "Gamma"):
            h.reg_set(f"{base}\\{name}\\Value", "REG_SZ", name)
        h.reg_set(f"{base}\\Direct", "REG_SZ", "x")
        r = run_logged(
            h,
            h.step("Start Registry Loop", text="HKEY_CURRENT_USER\\Software\\ZelkoFlowLoop",
                   output="Variable", output_target="key"),
            h.step("Write to Log", text="key %key"),
            h.step("NEXT LOOP"),
            h.step("Start Registry Loop", text="HKEY_CURRENT_USER\\Software\\ZelkoFlowLoop",
                   options="Parent", output="Variable", output_target="key"),
            h.step("Write to Log", text="value %key"),
            h.step("NEXT LOOP"),
        )
    finally:
        h.reg_delete(base, key=True)
    assert written(h, r.log) == ["key Alpha", "key Beta", "key Gamma", "value Direct"]


@wine_only
def test_windows_loop_finds_an_application_window(h):
    app = TestApp(h, "flow", "--title", "Flow box")
    r = run_logged(
        h,
        h.step("Start Windows Loop", output="Variable", output_target="title"),
        h.step("Write to Log", text="window [%title]"),
        h.step("NEXT LOOP"),
        h.step("Start Windows Loop", options="handle", output="Variable", output_target="w"),
        h.step("Write to Log", text="handle %w"),
        h.step("NEXT LOOP"),
    )
    assert "window [Flow box]" in written(h, r.log)
    assert f"handle {app.hwnd}" in written(h, r.log)


# ---------------------------------------------------------------- labels, calls, run control


@both
def test_gosubs_return_in_reverse_order_and_a_third_return_fails(h):
    r = run_logged(
        h,
        h.step("GOSUB Label", text="A"),
        h.step("Return from GOSUB", onfail="Stop Silently"),
        h.step("Label", text="A"),
        h.step("GOSUB Label", text="B"),
        h.step("Return from GOSUB"),
        h.step("Label", text="B"),
        h.step("Return from GOSUB"),
    )
    part = steps_part(h, r.log)
    steps = [line.split("]")[0] + "]" for line in part if line.startswith("[STEP")]
    assert steps == ["[STEP 1]", "[STEP 3]", "[STEP 4]", "[STEP 6]", "[STEP 7]", "[STEP 5]",
                     "[STEP 2]"]
    assert "    Returning from GOSUB to [Step 5]" in part
    assert "    Returning from GOSUB to [Step 2]" in part
    assert "Error:  No matching GOSUB found" in part
    assert part[-1] == "RUN FAILED"


@both
def test_set_run_repeats_gives_three_runs(h):
    r = run_logged(h, h.step("Set Run Repeats", text="3"), h.step("Comment", text="work"))
    assert r.code == 0
    assert r.log.count("---- START OF RUN") == 3
    assert steps_part(h, r.log) == [
        '[STEP 1]: Set Run Repeats "3"', '[STEP 2]: Comment "work"',
        '[STEP 1]: Set Run Repeats "3"', "    1 Run Repeat(s) remaining", '[STEP 2]: Comment "work"',
        '[STEP 1]: Set Run Repeats "3"', "    0 Run Repeat(s) remaining", '[STEP 2]: Comment "work"',
    ]


@both
def test_repeat_tokens_count_down_the_remaining_runs(h):
    r = run_logged(h, h.step("Set Run Repeats", text="3"),
                   h.step("Write to Log", text="left {repeat} {repeats3} {repeatcount5}"))
    assert r.code == 0
    assert written(h, r.new_log) == ["left 2 002 00002", "left 1 001 00001", "left 0 000 00000"]


@both
def test_endless_repeats_run_until_exit_run(h):
    h.reg_delete("HKCU\\Software\\Zelko\\UserVariables\\passes")
    try:
        r = run_logged(
            h,
            h.step("Set Run Repeats", text="-1"),
            h.step("Increment Variable", output="Variable", output_target="%passes"),
            h.step("Write to Log", text="pass %passes of {repeat}"),
            h.step("IF Expression", text="%passes >= 4"),
            h.step("Exit Run", text="5"),
            h.step("END IF"),
        )
    finally:
        h.reg_delete("HKCU\\Software\\Zelko\\UserVariables\\passes")
    assert r.code == 5
    assert r.log.count("---- START OF RUN") == 4
    assert written(h, r.new_log) == [f"pass {n} of 2000000000" for n in range(1, 5)]
    assert "    An eternity of Run Repeats still remaining...." in lines_of(h, r.new_log)


@both
def test_exit_steps_end_the_program_with_their_code(h):
    for action, text, code in [("Exit Run", "7", 7), ("Exit Zelko Studio", "code 9", 9)]:
        r = run_logged(h, h.step(action, text=text), h.step("Write to Log", text="not reached"))
        assert r.code == code, action
        assert written(h, r.new_log) == [], action
        assert "Stopping run at [STEP 1]  Flags: 1/19/0" in lines_of(h, r.new_log), action
