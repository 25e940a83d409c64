"""Wine's own notepad driven by a script: found by a part of its title, its text written and
read back, a menu item chosen, and closed with its save prompt answered."""

import time

from testapp import into, run_logged, step, use, variable

TITLE = "Untitled - Notepad"


def start_notepad(h):
    """Notepad, started beside the runner (the runner's own program actions come later)."""
    proc = h.start(["notepad"], wine=True, timeout=120)
    window = h.find_window(TITLE, timeout=30)
    assert window is not None, "notepad did not come up"
    return proc, window.hwnd


def close_answering_the_prompt(h, hwnd):
    """Steps that close notepad while a helper answers its save prompt with "No"."""
    answer = h.answer_box("Notepad", "&No", timeout=30, any_class=True)
    return answer, [use(h, str(hwnd), "HWND"), step(h, "Close Window", timeout="1")]


def ended(proc, timeout=15):
    deadline = time.monotonic() + timeout
    while proc.proc.poll() is None and time.monotonic() < deadline:
        time.sleep(0.05)
    return proc.proc.poll() is not None


def test_notepad_found_written_read_menu_and_closed(h):
    proc, hwnd = start_notepad(h)
    answer, closing = close_answering_the_prompt(h, hwnd)
    r = run_logged(h, h.script(
        into(h, "Use Window", "notepad", text="titled - notep", options="Partial Title,Activate"),
        use(h, "Edit", "Class", value5=str(hwnd)),
        step(h, "Set Text", text="Hello"),
        into(h, "Get Text", "written"),
        # The menu bar is notepad's: the command goes to its frame, by keyboard under Wine.
        use(h, str(hwnd), "HWND"),
        # (A mnemonic that two items share, as "t" in Cu&t and &Time/Date, only moves the
        # highlight: that is the menu's own rule.)
        step(h, "Select Menu Item", text="&Edit, Select &all"),
        step(h, "Delay", timeout="0.5"),  # the keys are still on their way
        use(h, "Edit", "Class", value5=str(hwnd)),
        into(h, "Get Text", "selected", options="Control,Selected"),
        use(h, str(hwnd), "HWND"),
        step(h, "Select Menu Item", text="&Edit;&Copy"),
        step(h, "Select Menu Item", text="&Edit;&Paste"),
        step(h, "Select Menu Item", text="&Edit;&Paste"),
        step(h, "Delay", timeout="0.5"),
        use(h, "Edit", "Class", value5=str(hwnd)),
        into(h, "Get Text", "pasted"),
        *closing,
    ), timeout=90)
    assert variable(h, "notepad") == str(hwnd), r.new_log
    assert variable(h, "written") == "Hello", r.new_log
    assert variable(h, "selected") == "Hello", r.new_log
    # Copied, pasted over the selection and once more after it: the document has unsaved
    # changes now, so closing it asks whether to save them.
    assert variable(h, "pasted") == "HelloHello", r.new_log
    code, box = answer.wait()
    assert code == 0, r.new_log
    assert ended(proc), "notepad is still running"
    assert "RUN FAILED" not in r.new_log, r.new_log


def test_notepad_typed_read_back_selected_by_menu_and_closed(h):
    proc, hwnd = start_notepad(h)
    answer, closing = close_answering_the_prompt(h, hwnd)
    r = run_logged(h, h.script(
        into(h, "Use Window", "notepad", text="Untitled - Notepad", options="Partial Title,Activate"),
        step(h, "Type", text="Hello{Enter}World"),
        step(h, "Delay", timeout="0.5"),
        use(h, "Edit", "Class", value5="%notepad%"),
        into(h, "Get Text", "typed"),
        use(h, "%notepad%", "HWND"),
        step(h, "Select Menu Item", text="&Edit, Select &all"),
        step(h, "Delay", timeout="0.5"),
        use(h, "Edit", "Class", value5="%notepad%"),
        into(h, "Get Text", "selected", options="Control,Selected"),
        *closing,
    ), timeout=90)
    assert variable(h, "typed") == "Hello\r\nWorld", r.new_log
    assert variable(h, "selected") == "Hello\r\nWorld", r.new_log
    assert answer.wait()[0] == 0, r.new_log
    assert ended(proc), "notepad is still running"
