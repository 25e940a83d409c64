"""Recording playback end to end, by the injected-input method, with the test application's
record of what it received as the oracle: typing and clicking land where recorded; a long
playback stopped half way (Pause, or the run's Stop command) leaves no key or button down;
damaged and huge recordings. The journal-hook method cannot play under Wine (the system never
calls the hook), so there it fails; its events are checked by the unit tests."""

import time

from harness import native_only, wine_only
from inputprobe import input_state, keys_down
from testapp import FIRST, PRESS, TestApp

WM_COMMAND = 0x0111
STOP = 1032
PAUSE = 0x13
MOVE, LEFT_DOWN, LEFT_UP, KEY_DOWN, KEY_UP = 512, 513, 514, 256, 257
SHIFT, CONTROL = 16, 17
FRAME_AT = (100, 100)


def record(message, first, second, time_ms):
    """One record as a recording holds it: message, second parameter, first, time."""
    return f"[{message}, {second}, {first}, {time_ms}]"


def click_at(x, y, start):
    return [record(MOVE, x, y, start), record(LEFT_DOWN, x, y, start + 30), record(LEFT_UP, x, y, start + 60)]


def typed(text, start):
    out, t = [], start
    for ch in text:
        vk = ord(ch.upper())
        if ch.isupper():
            out.append(record(KEY_DOWN, SHIFT, 0, t))
            t += 20
        out += [record(KEY_DOWN, vk, 0, t), record(KEY_UP, vk, 0, t + 20)]
        t += 40
        if ch.isupper():
            out.append(record(KEY_UP, SHIFT, 0, t))
            t += 20
    return out


def recording_step(h, records, options="Hardware", **fields):
    fields.setdefault("onfail", "Stop Silently")
    return h.step("Recording", options=options, recording="".join(records), **fields)


def client_origin(h, app):
    """The screen point of the frame's client area, from a recorded click on a blank spot of
    the frame (the application logs client coordinates)."""
    x, y = FRAME_AT[0] + 15, FRAME_AT[1] + 250
    r = h.zelko(h.script(recording_step(h, click_at(x, y, 0))), "-L")
    assert r.code == 0 and "RUN FAILED" not in r.new_log, r.new_log
    deadline = time.monotonic() + 10
    while True:
        clicks = [line.split() for line in app.lines() if line.startswith("click 0 ")]
        if clicks:
            cx, cy = int(clicks[-1][2]), int(clicks[-1][3])
            return x - cx, y - cy
        assert time.monotonic() < deadline, f"the frame never logged the click: {app.lines()}"
        time.sleep(0.05)


@wine_only
def test_a_recording_types_and_clicks_into_the_application(h):
    app = TestApp(h, "app", "--at", *map(str, FRAME_AT))
    ox, oy = client_origin(h, app)
    edit = (ox + 190, oy + 21)    # the "first" edit: client 80,10 size 220x22
    button = (ox + 370, oy + 23)  # "Press Me": client 320,10 size 100x26
    records = click_at(*edit, 1000) + typed("Hello", 1200) + click_at(*button, 2000)
    r = h.zelko(h.script(recording_step(h, records)), "-L")
    assert r.code == 0 and "RUN FAILED" not in r.new_log, r.new_log
    assert '    (using "Hardware" recording method)' in r.new_log
    lines = app.wait_for(f"clicked {PRESS}")
    chars = [int(line.split()[1]) for line in lines if line.startswith("char ") and line.endswith(f" {FIRST}")]
    assert bytes(chars) == b"Hello", lines
    texts = [line for line in lines if line.startswith(f"text {FIRST} ")]
    assert texts and texts[-1].endswith("Hello"), texts
    assert keys_down(h) == []


def long_recording(h, app_origin):
    """Holds Shift, Ctrl, a letter and the left button, then waits a minute before letting go
    and typing more."""
    x, y = app_origin[0] + 10, app_origin[1] + 110  # a blank spot left of the controls
    return [record(MOVE, x, y, 0), record(LEFT_DOWN, x, y, 30), record(KEY_DOWN, SHIFT, 0, 60),
            record(KEY_DOWN, CONTROL, 0, 90), record(KEY_DOWN, ord("Q"), 0, 120),
            record(KEY_UP, ord("Q"), 0, 60000), record(KEY_UP, CONTROL, 0, 60010),
            record(KEY_UP, SHIFT, 0, 60020), record(LEFT_UP, x, y, 60030),
            *typed("Z", 60040)]


def wait_until_held(h):
    deadline = time.monotonic() + 20
    while True:
        state = input_state(h)
        if state["shift"] and state["ctrl"] and state["left"]:
            return
        assert time.monotonic() < deadline, f"the playback never held its keys: {state}"
        time.sleep(0.1)


@wine_only
def test_a_long_recording_stopped_half_way_leaves_nothing_down(h):
    app = TestApp(h, "app", "--at", *map(str, FRAME_AT))
    origin = client_origin(h, app)
    # Stopped by Pause: the step succeeds and the run goes on.
    script = h.script(recording_step(h, long_recording(h, origin)), h.step("Write to Log", text="after"))
    running = h.zelko(script, "-L", wait=False, timeout=60)
    wait_until_held(h)
    h.press_key(PAUSE)
    r = running.wait()
    assert "RUN FAILED" not in r.new_log, r.new_log
    assert keys_down(h) == []
    # Stopped by the run's Stop command: the run ends there.
    running = h.zelko(script, "-L", wait=False, timeout=60)
    wait_until_held(h)
    done = h.run([h._app("send_command"), "--timeout", "20", "ZelkoClass", str(WM_COMMAND), f"{STOP}:0", "0"],
                 wine=True)
    assert done.returncode == 0, done.stderr
    r = running.wait()
    assert "Stopping run at [STEP 1]" in r.new_log, r.new_log
    assert "[STEP 2]" not in r.new_log
    assert keys_down(h) == []
    # Nothing after the gap was played.
    assert not [line for line in app.lines() if line.startswith(f"char {ord('z')} ") or line.startswith("char 90 ")]


@wine_only
def test_the_journal_method_cannot_play_under_wine(h):
    r = h.zelko(h.script(recording_step(h, click_at(300, 300, 0), options="Software")), "-L")
    assert '    (using "Software" recording method)' in r.new_log
    assert "Error:  Unable to play recording" in r.new_log, r.new_log
    assert keys_down(h) == []


@wine_only
def test_damaged_and_huge_recordings(h):
    app = TestApp(h, "app", "--at", *map(str, FRAME_AT))
    ox, oy = client_origin(h, app)
    button = (ox + 370, oy + 23)
    # Records with missing numbers are skipped, unknown codes do nothing, coordinates far off
    # the screen put the cursor at its edge; the click still lands.
    records = ["[512, 7]", record(999, 1, 2, 0), record(MOVE, 99999999999, 99999999999, 10),
               "[513 513]", *click_at(*button, 40), "[0, 0, 0, 0]", *click_at(ox + 10, oy + 110, 100)]
    r = h.zelko(h.script(recording_step(h, records)), "-L")
    assert r.code == 0 and "RUN FAILED" not in r.new_log, r.new_log
    lines = app.wait_for(f"clicked {PRESS}")
    assert len([line for line in lines if line.startswith("click ")]) == 2  # the calibration and this one
    assert keys_down(h) == []
    # Text without a complete record, 50 MB of it: the step fails at once.
    junk = "[1 2 3" * (50 * 1024 * 1024 // 6)
    r = h.zelko(h.script(recording_step(h, [junk])), "-L", timeout=120)
    assert "Error:  Invalid Recording" in r.new_log, r.new_log[-2000:]


@native_only
def test_recordings_on_linux(h):
    cases = [("", None), ("no records", "Invalid Recording"),
             (record(MOVE, 10, 10, 0), "Recording playback is not available on this platform")]
    for text, error in cases:
        r = h.zelko(h.script(h.step("Recording", options="Hardware", recording=text, onfail="Stop Silently")), "-L")
        if error is None:
            assert "RUN FAILED" not in r.new_log, r.new_log
        else:
            assert f"Error:  {error}" in r.new_log, r.new_log
