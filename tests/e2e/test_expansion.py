"""Expansion end to end: built-in tokens, escapes, formulas and user variables in the text of
"Write to Log" steps, read back from the run log."""

import datetime

from harness import both

VARS_KEY = "HKCU\\Software\\Zelko\\UserVariables"


def written_lines(result):
    """The lines this run added to the log."""
    return result.new_log.split("\r\n")


@both
def test_builtin_tokens_escapes_and_formulas(h):
    script = h.script(
        h.step("Write to Log", text="[{TAB}]{\\41}{\\42} 100%% {year4} {currentstep}/{totalsteps}"),
        h.step("Write to Log", text="{FILEBASENAME}|{FILEEXT}|{step[1].action}|{step[3].text}"),
        h.step("Write to Log", text="=6*7"),
        h.step("Write to Log", text="{monitors} and {x} and {nothing}"),
    )
    r = h.zelko(script, timeout=30)
    assert r.code == 0, r.log
    lines = written_lines(r)
    year = datetime.date.today().year
    assert f"[\t]AB 100% {year} 1/4" in lines, r.new_log
    assert "script.zks|.zks|Write to Log|=6*7" in lines, r.new_log
    assert "42" in lines, r.new_log
    monitors = [l for l in lines if l.endswith(" and {x} and {nothing}")]
    assert monitors and monitors[0].split(" ")[0].isdigit(), r.new_log


@both
def test_machine_tokens_name_the_runner(h):
    r = h.zelko(h.script(h.step("Write to Log", text="<{zelko_dir}|{username}|{tempdir}>")), timeout=30)
    assert r.code == 0, r.log
    line = next(l for l in written_lines(r) if l.startswith("<"))
    folder, user, temp = line[1:-1].split("|")
    sep = "/" if h.native else "\\"
    assert folder.endswith(sep) and folder.rstrip(sep).endswith("run"), line
    assert user and temp.endswith(sep), line


@both
def test_command_line_variables_and_bracket_indexes(h):
    h.reg_delete(VARS_KEY, key=True)
    try:
        script = h.script(
            h.step("Write to Log", text="%e2e_greet, %e2e_list[%e2e_i]! %e2e_missing stays"),
            h.step("Write to Log", text="= %e2e_i * 2"),
        )
        r = h.zelko(script, "%e2e_greet=Hello", "%e2e_i=3", "%e2e_list[3]=world", timeout=30)
        assert r.code == 0, r.log
        lines = written_lines(r)
        assert "Hello, world! %e2e_missing stays" in lines, r.new_log
        assert "6" in lines, r.new_log
    finally:
        h.reg_delete(VARS_KEY, key=True)
