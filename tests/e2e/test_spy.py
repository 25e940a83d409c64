"""The window inspector (zelko-spy.exe) under Wine: what its dump mode prints for the test
application's frame and controls, and that the "Use Window" step it writes finds the same
window when the runner runs it."""

import re
import time

from harness import HarnessError
from testapp import CLASS, LABEL, PRESS, TITLE, TestApp, run_logged, variable


def spy_exe(h):
    path = h.build_win32 / "zelko-spy.exe"
    if not path.exists():
        raise HarnessError(f"{path} is missing: cmake --build build/win32 -j2 --target zelko-spy")
    return path


def dump(h, x, y):
    """The inspector's report for screen point x, y as a dict of its "Name: value" lines."""
    done = h.run([spy_exe(h), "--dump", x, y], wine=True)
    assert done.returncode == 0, (done.stdout, done.stderr)
    facts = {}
    for line in done.stdout.replace("\r\n", "\n").splitlines():
        name, sep, value = line.partition(": ")
        if sep:
            facts[name] = value
    return facts


def box(text):
    """"x,y WxH" as four numbers."""
    x, y, w, hgt = map(int, re.fullmatch(r"(-?\d+),(-?\d+) (\d+)x(\d+)", text).groups())
    return x, y, w, hgt


def pasted(step, name):
    """The inspector's step as a user pastes it, with its result kept in a variable."""
    assert step.startswith("<step><action>Use Window</action>") and step.endswith("</step>"), step
    return step[:-len("</step>")] + (f'<output value="{name}">Variable</output>'
                                     '<onfail value="">Stop Silently</onfail></step>')


def test_dump_describes_the_window_and_its_step_finds_it(h):
    app = TestApp(h)
    # A point in the frame's client area, bottom right, where it has no control.
    frame = dump(h, 40 + 600 - 12, 40 + 340 - 12)
    assert int(frame["Handle"].split()[0]) == app.hwnd, frame
    assert (frame["Title"], frame["Class"], frame["User data"]) == (TITLE, CLASS, "4242")
    assert frame["Parent"].startswith("none")
    assert box(frame["Window"]) == (40, 40, 600, 340)
    assert (frame["Options"], frame["Text"]) == ("Partial Title,Class", f"{TITLE}|{CLASS}")
    assert re.fullmatch(r"#[0-9A-F]{6}", frame["Colour"]), frame["Colour"]

    # The controls, from the client area's place on the screen.
    left, top, _, _ = box(frame["Client"])
    press = dump(h, left + 320 + 50, top + 10 + 13)
    label = dump(h, left + 10 + 5, top + 12 + 10)
    assert int(press["Handle"].split()[0]) == app.control(PRESS), press
    assert (press["Title"], press["Class"], press["Control ID"]) == ("&Press Me", "Button", str(PRESS))
    assert press["Parent"] == str(app.hwnd)
    assert (press["Options"], press["Text"]) == ("Partial Title,Class,ID", f"Press Me|Button|{PRESS}")
    assert int(label["Handle"].split()[0]) == app.control(LABEL), label
    assert (label["Class"], label["Control ID"]) == ("Static", str(LABEL))
    for facts in (frame, press, label):
        assert facts["Finds"] == "this window only", facts

    # Each step, pasted into a script, finds the window it was made from.
    r = run_logged(h, h.script(pasted(frame["Step"], "frame"), pasted(press["Step"], "press"),
                               pasted(label["Step"], "label")))
    found = {name: variable(h, name) for name in ("frame", "press", "label")}
    assert found == {"frame": str(app.hwnd), "press": str(app.control(PRESS)),
                     "label": str(app.control(LABEL))}, r.new_log


# The inspector window's controls.
FACTS, STEP, COPY = 31201, 31202, 31205
WM_COMMAND = 0x111


def control_text(h, window, control_id):
    for _hwnd, cid, _cls, text in h.children(window):
        if cid == control_id:
            return text
    raise AssertionError(f"the inspector has no control {control_id}")


def test_window_follows_the_mouse_and_copies_its_step(h):
    app = TestApp(h)
    h.start([spy_exe(h)], wine=True)
    spy = h.find_window(title="Zelko Spy", cls="ZelkoSpy", timeout=30)
    assert spy is not None, "the inspector's window did not come up"
    left, top, _, _ = box(dump(h, 40 + 600 - 12, 40 + 340 - 12)["Client"])
    x, y = left + 320 + 50, top + 10 + 13
    press = dump(h, x, y)
    h.zelko(h.script(h.step("Move", text=f"{x},{y}", options="Snap to Position")))
    deadline = time.monotonic() + 20
    while f"Handle: {app.control(PRESS)} " not in control_text(h, spy.hwnd, FACTS):
        assert time.monotonic() < deadline, control_text(h, spy.hwnd, FACTS)
        time.sleep(0.1)
    facts = control_text(h, spy.hwnd, FACTS)
    assert "Class: Button" in facts and f"Control ID: {PRESS}" in facts, facts
    assert control_text(h, spy.hwnd, STEP) == press["Step"]
    h.send_message(spy.hwnd, WM_COMMAND, COPY, 0)
    r = run_logged(h, h.script(h.step("Set Variable", text="{CLIPBOARD}", output="Variable",
                                      output_target="clip")))
    assert variable(h, "clip") == press["Step"], r.new_log


def test_dump_refuses_a_bad_command_line(h):
    bad = h.run([spy_exe(h), "--dump", "ten", "20"], wine=True)
    assert bad.returncode == 2 and "--dump X Y" in bad.stdout, (bad.stdout, bad.stderr)
