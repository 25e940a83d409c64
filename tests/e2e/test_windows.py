"""Window matching and the window actions against the test application under Wine."""

import re
import time

from harness import native_only
from testapp import (CHECK_A, CLASS, COMBO, FIRST, GROUP, LABEL, LIST, LISTVIEW, NOTES, PRESS,
                     RADIO_1, SECOND, TITLE, TestApp, into, run_logged, step, use,
                     variable)

SETTINGS_KEY = "HKCU\\Software\\Zelko"
MULTIPLE_WINDOW_ERROR = SETTINGS_KEY + "\\MultipleWindowError"


def info(h, name, options, **fields):
    return into(h, "Get Window Info", name, options=options, **fields)


def test_use_window_finds_by_each_criterion(h):
    app = TestApp(h)
    frame = app.hwnd
    r = run_logged(h, h.script(
        into(h, "Use Window", "partial", text="test app", options="Partial Title"),
        into(h, "Use Window", "exact", text=TITLE, options="Exact Title"),
        into(h, "Use Window", "class_id", text="Edit|1101", options="Class,ID"),
        into(h, "Use Window", "user_data", text="5002", options="User Data"),
        into(h, "Use Window", "class_user", text=f"{CLASS}|4242", options="Class,User Data"),
        into(h, "Use Window", "handle", text=f"0x{frame:X}", options="Handle"),
        into(h, "Use Window", "mnemonic", text="&Press Me", options="Title"),
        into(h, "Use Window", "wildcard", text="zelkotest*", options="Class"),
        into(h, "Use Window", "first", text=TITLE, options="Exact Title,First"),
        into(h, "Use Window", "missing", text="Test App", options="Exact Title",
             onfail="Ignore/Continue"),
    ))
    expected = {"partial": frame, "exact": frame, "class_id": app.control(FIRST),
                "user_data": app.control(SECOND), "class_user": frame, "handle": frame,
                "mnemonic": app.control(PRESS), "wildcard": frame, "first": frame, "missing": 0}
    found = {name: variable(h, name) for name in expected}
    assert found == {name: str(handle) for name, handle in expected.items()}, r.new_log


def test_get_text_reads_each_kind_of_control(h):
    TestApp(h)
    r = run_logged(h, h.script(
        use(h, "Edit|1101", "Class,ID"),
        into(h, "Get Text", "whole"),
        into(h, "Get Text", "control", options="Control"),
        step(h, "Child Control Action", options="Press"),  # an edit gets all its text selected
        into(h, "Get Text", "selected", options="Control,Selected"),
        use(h, "Edit|1103", "Class,ID"),
        into(h, "Get Text", "notes"),
        use(h, "ComboBox|1120", "Class,ID"),
        into(h, "Get Text", "combo", options="Control"),
        use(h, "ListBox|1121", "Class,ID"),
        step(h, "Set Text", text="violet;;never"),
        into(h, "Get Text", "list", options="Control"),
        use(h, "SysListView32|1130", "Class,ID"),
        into(h, "Get Text", "listview", options="Control,Selected"),
        use(h, TITLE, "Exact Title"),
        into(h, "Get Text", "caption", options="GetWindowText"),
        into(h, "Get Text", "interactive", options="interactive"),
    ), level=2)
    expected = {
        "whole": "first", "control": "first", "selected": "first", "notes": "line one\r\nline two",
        "combo": "apple\r\nbanana\r\ncherry\r\n", "list": "red\r\ngreen\r\nblue\r\nviolet\r\n",
        "listview": "betagamma", "caption": TITLE, "interactive": TITLE,
    }
    assert {name: variable(h, name) for name in expected} == expected, r.new_log
    assert "    ListView Total Items: 3, Selected Items: 2" in r.new_log
    assert "    Retrieving selected ListView item #3" in r.new_log


def test_get_window_info_reports_each_fact(h):
    app = TestApp(h)
    kinds = [("Static", LABEL), ("Edit", FIRST), ("Multiline Edit", NOTES), ("Button", PRESS),
             ("Checkbox", CHECK_A), ("Static", GROUP), ("Radio Button", RADIO_1),
             ("Combo Box", COMBO), ("Listbox", LIST), ("Listview", LISTVIEW)]
    steps = []
    for n, (_kind, cid) in enumerate(kinds):
        steps += [use(h, str(app.control(cid)), "HWND"), info(h, f"kind{n}", "Control Type")]
    steps += [
        use(h, "Edit|1101", "Class,ID"), info(h, "id", "Control ID"),
        # The top edge is the step's own window's, not the topmost window's.
        use(h, "&Press Me", "Title"), info(h, "button_top", "Top Coordinate"),
        info(h, "button_bottom", "Bottom Coordinate"),
        into(h, "Get Window Info", "checked", options="Handle,Checked", data=str(app.control(CHECK_A))),
        use(h, CLASS, "Class"),
    ]
    facts = {"width": "Width", "height": "Height", "left": "Left Coordinate",
             "right": "Right Coordinate", "top": "Top Coordinate", "bottom": "Bottom Coordinate",
             "visible": "Visible", "minimized": "Minimized", "maximized": "Maximized",
             "enabled": "Enabled", "class": "Class", "style": "Style", "exe": "Process Base Name",
             "path": "Process Path"}
    steps += [info(h, name, option) for name, option in facts.items()]
    steps.append(step(h, "Get Window Info", options="Nothing known"))
    r = run_logged(h, h.script(*steps))
    for n, (kind, _cid) in enumerate(kinds):
        assert variable(h, f"kind{n}") == kind, (kind, r.new_log)
    got = {name: variable(h, name) for name in ["id", "checked", *facts]}
    assert got["id"] == "1101" and got["checked"] == "0"
    assert int(variable(h, "button_bottom")) - int(variable(h, "button_top")) == 26
    assert (got["left"], got["top"], got["width"], got["height"]) == ("40", "40", "600", "340"), got
    assert (got["right"], got["bottom"]) == ("640", "380")
    assert (got["visible"], got["minimized"], got["maximized"], got["enabled"]) == ("1", "0", "0", "1")
    assert got["class"] == CLASS and got["exe"].lower() == "testapp.exe"
    assert int(got["style"]) & 0x10CF0000 == 0x10CF0000  # visible overlapped window
    assert got["path"].lower().endswith("\\tests\\apps\\"), got["path"]
    assert "Error:  No window information named in the options" in r.new_log


def test_set_text_place_size_show_state_and_style(h):
    app = TestApp(h)
    steps = [
        use(h, "Edit|1102", "Class,ID"),
        step(h, "Set Text", text="changed text"),
        use(h, CLASS, "Class"),
        step(h, "Move Window", value1="100", value2="120"),
        step(h, "Resize", value1="0", value2="300"),
        info(h, "left", "Left Coordinate"), info(h, "top", "Top Coordinate"), info(h, "width", "Width"),
        info(h, "height", "Height"),
        step(h, "Maximize"), info(h, "maximized", "Maximized"),
        step(h, "Restore"), info(h, "restored", "Maximized"),
        step(h, "Minimize"), info(h, "minimized", "Minimized"),
        step(h, "Restore"),
        step(h, "Set Window Style", value1="Disabled"), info(h, "disabled", "Enabled"),
        step(h, "Set Window Style", value1="enabled"), info(h, "enabled", "Enabled"),
        step(h, "Set Window Style", value1="Without Maximize Button"), info(h, "no_max", "Style"),
        step(h, "Set Window Style", value1="Maximize Button"), info(h, "max", "Style"),
        step(h, "Set Window Style", value1="Hidden"), info(h, "hidden", "Visible"),
        step(h, "Set Window Style", value1="Visible"), info(h, "shown", "Visible"),
        step(h, "Set Window Style", value1="Always on Top"),
        step(h, "Set Window Style", value1="Not Always on Top"),
        step(h, "Set Text", text="Renamed"),
        into(h, "Get Text", "title", options="GetWindowText"),
    ]
    r = run_logged(h, h.script(*steps))
    app.wait_for("text 1102 changed text")
    got = {name: variable(h, name) for name in
           ["left", "top", "width", "height", "maximized", "restored", "minimized", "disabled",
            "enabled", "no_max", "max", "hidden", "shown", "title"]}
    assert (got["left"], got["top"], got["width"], got["height"]) == ("100", "120", "600", "300"), r.new_log
    assert (got["maximized"], got["restored"], got["minimized"]) == ("1", "0", "1"), r.new_log
    assert (got["disabled"], got["enabled"], got["hidden"], got["shown"]) == ("0", "1", "0", "1")
    assert int(got["no_max"]) & 0x10000 == 0 and int(got["max"]) & 0x10000, got
    assert got["title"] == "Renamed"


def test_child_control_action_checks_presses_and_focuses(h):
    app = TestApp(h)
    run_logged(h, h.script(
        use(h, "Button|1111", "Class,ID"),
        step(h, "Child Control Action", options="Check"), info(h, "checked", "Checked"),
        step(h, "Child Control Action", options="Uncheck"), info(h, "unchecked", "Checked"),
        use(h, "&Press Me", "Title"),
        step(h, "Child Control Action", options="Press"),
        use(h, "Edit|1102", "Class,ID"),
        step(h, "Child Control Action"),
    ))
    assert (variable(h, "checked"), variable(h, "unchecked")) == ("1", "0")
    lines = app.wait_for("clicked 1110")
    lines = app.wait_for("setfocus 1102")
    assert "click 1110" in " ".join(lines)


def test_use_window_by_position_z_order_and_focus(h):
    app = TestApp(h)
    press = app.control(PRESS)
    # The button's corner on the screen, then points inside it and inside the frame.
    run_logged(h, h.script(use(h, str(press), "HWND"), info(h, "x", "Left Coordinate"),
                               info(h, "y", "Top Coordinate")))
    x, y = int(variable(h, "x")) + 5, int(variable(h, "y")) + 5
    r = run_logged(h, h.script(
        use(h, TITLE, "Exact Title,Activate"),
        into(h, "Use Window", "child", text=f"{x},{y}", options="Child, X"),
        into(h, "Use Window", "top", text=f"{x},{y}", options=" X Coordinate"),
        into(h, "Use Window", "relative", text="5,5", options="Child, X,Parent-Relative",
             value5=str(press)),
        into(h, "Use Window", "z", text="0", options="Z-Order"),
        into(h, "Use Window", "topmost", options="Top Window"),
        into(h, "Use Window", "focus", options="Focus"),
    ))
    got = {name: variable(h, name) for name in ["child", "top", "relative", "z", "topmost"]}
    assert got == {"child": str(press), "top": str(app.hwnd), "relative": str(press),
                   "z": str(app.hwnd), "topmost": str(app.hwnd)}, r.new_log
    assert variable(h, "focus") not in (None, "0"), r.new_log


def test_a_missing_window_is_tried_until_the_time_out(h):
    TestApp(h)
    started = time.monotonic()
    r = run_logged(h, h.script(use(h, "No Such Window", "Exact Title", timeout="2")))
    elapsed = time.monotonic() - started
    assert "    Failure Mode: Stop Silently" in r.new_log
    assert "Error:  Unable to find window 'No Such Window'" in r.new_log
    assert "RUN FAILED" in r.new_log
    assert elapsed >= 2, elapsed
    assert variable(h, "none") is None


def test_ambiguous_windows_fail_only_with_the_setting(h):
    first, second = TestApp(h, "first"), TestApp(h, "second")
    script = h.script(
        into(h, "Use Window", "last", text=TITLE, options="Exact Title", onfail="Ignore/Continue"),
        into(h, "Use Window", "first", text=TITLE, options="Exact Title,First"),
        into(h, "Use Window", "ignored", text=TITLE, options="Exact Title", onfail="Ignore/Continue"),
        use(h, "Edit", "Class", onfail="Error and Continue"),
        use(h, TITLE, "Exact Title"),
    )
    h.reg_delete(MULTIPLE_WINDOW_ERROR)
    r = run_logged(h, script)
    assert variable(h, "last") in (str(first.hwnd), str(second.hwnd))
    assert "RUN FAILED" not in r.new_log, r.new_log
    h.reg_set(MULTIPLE_WINDOW_ERROR, "REG_DWORD", 1)
    try:
        answer = h.answer_box("script.zks - Step 4", "OK")
        r = run_logged(h, script)
    finally:
        h.reg_delete(MULTIPLE_WINDOW_ERROR)
    code, box = answer.wait()
    assert code == 0 and re.search(r"There are \d+ child windows that match", box), box
    assert "Error:  There are 8 child windows that match the search criteria" in r.new_log  # 4 edits each
    assert "Error:  There are 2 top-level windows that match the search criteria" in r.new_log
    assert variable(h, "first") in (str(first.hwnd), str(second.hwnd))
    assert variable(h, "ignored") in (str(first.hwnd), str(second.hwnd))
    # Only the two steps that neither ignore failures nor ask for the first match fail.
    assert r.new_log.count("Failure Mode:") == 2, r.new_log


def test_a_closed_current_window_is_not_used(h):
    app = TestApp(h)
    r = run_logged(h, h.script(
        use(h, TITLE, "Exact Title"),
        step(h, "Close Window"),
        into(h, "Get Window Info", "class", options="Class"),
    ))
    assert app.ended() == 0
    # The foreground window stands in for a current window that is gone; on this desktop
    # there is none left.
    assert "Error:  Unable to find window ''" in r.new_log, r.new_log
    r = run_logged(h, h.script(
        into(h, "Get Window Info", "class", options="Handle,Class", data=str(app.hwnd))))
    assert f"Error:  Unable to find window '{app.hwnd}'" in r.new_log


def test_close_window_escalates_only_for_a_hung_window(h):
    normal = TestApp(h, "normal")
    asks = TestApp(h, "asks", "--title", "Asks", "--close-asks")
    hung = TestApp(h, "hung", "--title", "Hung", "--close-hangs")
    ignores = TestApp(h, "ignores", "--title", "Ignores", "--close-ignored")
    answer = h.answer_box("Asks", "&No", timeout=30)
    started = time.monotonic()
    run_logged(h, h.script(
        use(h, TITLE, "Exact Title"), step(h, "Close Window", timeout="2.7"),
        use(h, "Asks", "Exact Title"), step(h, "Close Window", timeout="1"),
        use(h, "Hung", "Exact Title"), step(h, "Close Window", timeout="1"),
        use(h, "Ignores", "Exact Title"), step(h, "Close Window", timeout="1"),
    ))
    elapsed = time.monotonic() - started
    closed = [line for line in normal.lines() if not line.startswith("activate ")]
    assert normal.ended() == 0 and closed[-2:] == ["close", "destroyed"], normal.lines()
    # A window that asks its user is left to the answer: not ended, no keys pressed into it.
    assert answer.wait()[0] == 0
    assert asks.ended() == 0
    asked = [line for line in asks.lines() if not line.startswith("activate ")]
    assert asked[-3:] == ["close", "answer no", "destroyed"], asks.lines()
    # A window that does not answer at all loses its process.
    assert hung.ended() is not None and "destroyed" not in hung.lines()
    # One that refuses gets the close message again and then Alt+F4.
    lines = ignores.wait_for("syscommand F060")
    assert lines.count("close") >= 2 and ignores.ended(timeout=0) is None
    assert elapsed >= 3, elapsed


def test_close_window_with_all_and_title_closes_every_match(h):
    apps = [TestApp(h, f"app{n}") for n in range(3)]
    ignores = TestApp(h, "ignores", "--title", f"{TITLE} (stubborn)", "--close-ignored")
    r = run_logged(h, h.script(
        step(h, "Close Window", options="All,Title", data="Zelko Test App", timeout="1"),
    ), timeout=90)
    assert all(app.ended() == 0 for app in apps), r.new_log
    # A window that will not close ends the round instead of being closed over and over.
    assert ignores.ended(timeout=0) is None
    assert ignores.lines().count("close") <= 4, ignores.lines()


def test_minimize_and_close_all_windows(h):
    apps = [TestApp(h, f"app{n}", "--title", f"App {n}") for n in range(2)]
    checks = []
    for n, app in enumerate(apps):
        checks.append(into(h, "Get Window Info", f"min{n}", options="Handle,Minimized",
                           data=str(app.hwnd)))
    r = run_logged(h, h.script(
        step(h, "Minimize all Windows"), *checks,
        step(h, "Close all Windows"),
        step(h, "Write to Log", text="after the close"),
    ))
    assert [variable(h, f"min{n}") for n in range(2)] == ["1", "1"], r.new_log
    assert all(app.ended() == 0 for app in apps)
    # Closing the program's own window ends the run there.
    assert "after the close" not in r.new_log


@native_only
def test_window_steps_fail_plainly_without_a_desktop(h):
    r = run_logged(h, h.script(
        use(h, "Untitled - Notepad", "Partial Title", onfail="Ignore/Continue"),
        step(h, "Select Menu Item", text="File;Open"),
    ))
    assert "Error:  Menu actions are not available on this platform" in r.new_log, r.new_log
