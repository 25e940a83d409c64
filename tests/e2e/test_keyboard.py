"""Keyboard actions end to end: typed text arriving in another program's edit control, held
keys let go at the end of a run, on a forced stop and when the program closes, text through
the clipboard, text set straight into a control, and blocking input."""

import time

from harness import native_only, read_log, wine_only
from inputprobe import Probe, keys_down

WM_CLOSE = 0x0010
WM_COMMAND = 0x0111
STOP_COMMAND = 1032
FORCED = 1
HELD_WARNING = "WARNING!  Key was pressed with the {-Down} TYPE command, but not released with {-Up}"

# Selects everything in the edit (Ctrl held) and deletes it.
CLEAR = "{ctrl}a{ctrlup}{Delete}"


def type_step(h, text, **fields):
    return h.step("Type", text=text, **fields)


def wait_for_log(run, text, timeout=20):
    deadline = time.monotonic() + timeout
    while text not in read_log(run.run_dir, run.exe):
        assert time.monotonic() < deadline, f"the log never showed {text!r}"
        time.sleep(0.1)


def wait_for_keys(h, names, timeout=5):
    """Waits until exactly these keys are down (the desktop's key state follows injected
    input with a short delay)."""
    deadline = time.monotonic() + timeout
    while sorted(keys_down(h)) != names:
        assert time.monotonic() < deadline, f"keys down: {keys_down(h)}, not {names}"
        time.sleep(0.1)


@wine_only
def test_typed_text_arrives_whatever_the_layout_lacks(h):
    probe = Probe(h)
    # (text, options, what the edit holds afterwards)
    cases = [
        ("Hello{Enter}World", "", "Hello\r\nWorld"),
        # The layout has no key for the parentheses here: they go as characters.
        ("f(x) = 2*(a+b)", "", "f(x) = 2*(a+b)"),
        ("Line 1{Enter}Line 2\tend", "", "Line 1\r\nLine 2\tend"),
        # Line breaks in the text are the Enter key, whatever the layout gives for them.
        ("one{\\0D}{\\0A}two{\\0A}three{\\0D}four", "", "one\r\ntwo\r\nthree\r\nfour"),
        ("Caf\u00e9 \u00a0\u00e0 \u20ac\u00ff", "", "Caf\u00e9 \u00a0\u00e0 \u20ac\u00ff"),
        ("{ShiftDown}abc{ShiftUp}d CAPS", "", "ABCd CAPS"),
        ("ab{Backspace}c{Left}X{End}!!!", "", "aXc!!!"),
        ("{Tab}{Tab}x{n}{return}y", "", "\t\tx\r\n\r\ny"),
        ("{Delay=200}late", "", "late"),
        ("%name {Foo} 100%", "No Variable Expansion", "%name {Foo} 100%"),
        ("Send(Input) {Enter}\u00e9!", "SendKey", "Send(Input) \r\n\u00e9!"),
    ]
    for text, options, expected in cases:
        r = h.zelko(h.script(type_step(h, CLEAR), type_step(h, text, options=options, value1="-5")))
        assert r.code == 0, text
        probe.wait_for(lambda line: probe.text() == expected, timeout=5, what=repr(expected))
    assert keys_down(h) == []
    probe.close()


@wine_only
def test_held_keys_are_let_go_at_the_end_of_a_run(h):
    probe = Probe(h)
    r = h.zelko(h.script(type_step(h, "{ControlDown}{ShiftDown}"), type_step(h, "{AltDown}{AltUp}")), "-L")
    assert HELD_WARNING in r.log
    assert keys_down(h) == []
    keys = probe.events("KEYDOWN", "KEYUP")
    assert keys.index("KEYUP 17") > keys.index("KEYDOWN 17")
    assert keys.index("KEYUP 16") > keys.index("KEYDOWN 16")
    # Keys typed afterwards arrive plain.
    h.zelko(h.script(type_step(h, CLEAR + "plain")))
    probe.wait_for(lambda line: probe.text() == "plain", what="plain text")
    probe.close()


@wine_only
def test_a_clean_run_writes_no_warning(h):
    probe = Probe(h)
    # The Windows key is no modifier that the warning names, but it is let go all the same.
    for text in ("{ctrl}{ctrlup}{WinKeyDown}{WinKeyUp}", "{WinKeyDown}"):
        r = h.zelko(h.script(type_step(h, text)), "-L")
        assert r.code == 0 and HELD_WARNING not in r.log, text
        wait_for_keys(h, [])
    probe.close()


@wine_only
def test_forced_stop_and_closing_let_go_of_held_keys(h):
    probe = Probe(h)
    # (how the run is ended: message and its first parameter, the line the log shows)
    endings = [
        (WM_COMMAND, (FORCED << 16) | STOP_COMMAND, "Run forcibly terminated"),
        (WM_CLOSE, 0, HELD_WARNING),
    ]
    for message, wparam, line in endings:
        run = h.zelko(h.script(type_step(h, "{ShiftDown}{ControlDown}"), h.step("Delay", timeout="30")),
                      "-L", wait=False)
        wait_for_log(run, "[STEP 2]")
        wait_for_keys(h, ["ctrl", "shift"])
        main = h.find_window(title="Zelko Studio", cls="ZelkoClass", visible=False, timeout=5)
        h.post_message(main.hwnd, message, wparam)
        r = run.wait(20)
        assert line in r.new_log
        wait_for_keys(h, [])
    probe.close()


@wine_only
def test_text_via_clipboard_pastes_and_puts_the_old_text_back(h):
    probe = Probe(h)
    h.zelko(h.script(
        h.step("Text via Clipboard", text="first "),
        h.step("Text via Clipboard", text="(second) "),
        type_step(h, "{ctrl}v{ctrlup}"),  # the clipboard holds "first " again
    ))
    probe.wait_for(lambda line: probe.text() == "first (second) first ", what="the pasted texts")
    assert keys_down(h) == []
    probe.close()


@wine_only
def test_block_and_unblock_input_succeed(h):
    probe = Probe(h)
    r = h.zelko(h.script(h.step("Block Input"), h.step("Unblock Input"), type_step(h, "after")), "-L")
    assert r.code == 0 and "Failure" not in r.log
    probe.wait_for(lambda line: probe.text() == "after", what="text after unblocking")
    probe.close()


@wine_only
def test_direct_window_entry_sets_the_control_text(h):
    probe = Probe(h)
    r = h.zelko(h.script(h.step("Direct Window Entry", text="Direct (text)", data=str(probe.edit),
                                options="Handle", onfail="Stop Silently")), "-L")
    assert r.code == 0
    probe.wait_for(lambda line: probe.text() == "Direct (text)", what="the direct text")
    r = h.zelko(h.script(h.step("Direct Window Entry", text="x", data="No such window", options="Title",
                                onfail="Stop Silently")), "-L")
    assert "Unable to find window 'No such window'" in r.new_log
    probe.close()


@native_only
def test_keyboard_actions_fail_cleanly_without_a_desktop(h):
    cases = [
        ("Type", "Keyboard input is not available on this platform"),
        ("Text via Clipboard", "Keyboard input is not available on this platform"),
        ("Block Input", "Input cannot be blocked: not available on this platform"),
    ]
    for action, reason in cases:
        r = h.zelko(h.script(h.step(action, text="Hello", onfail="Stop Silently")), "-L")
        assert f"Error:  {reason}" in r.new_log, action
