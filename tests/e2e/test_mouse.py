"""Mouse actions end to end: clicks, double clicks, drags and the wheel landing in another
program's window where aimed; absolute, relative and window-relative points; animated moves
and snapping; the saved position; a drag left open at the end of a run."""

from harness import native_only, wine_only
from inputprobe import Probe, input_state, keys_down

DRAG_WARNING = "WARNING!  Mouse drag was started, but the mouse button was not let up"
SAVED = "HKCU\\Software\\Zelko\\UserVariables\\SavedMousePosition_"
SNAP = "Snap to Position"


def mouse(h, action, text="", options="", **fields):
    return h.step(action, text=text, options=options, **fields)


def cursor(h):
    return input_state(h)["cursor"]


def new_events(probe, seen):
    events = probe.events()
    return events[seen:], len(events)


@wine_only
def test_clicks_and_the_wheel_land_where_aimed(h):
    probe = Probe(h)
    left, top, right, bottom = probe.area
    x, y = (left + right) // 2, (top + bottom) // 2
    at = f"{x} {y}"
    # (text, options, what the probe sees)
    cases = [
        (f"{x},{y}", "Left,Down+Up", [f"DOWN L {at}", f"UP L {at}"]),
        (f"{left}+40,{top}*1+40", "Left,Down+Up," + SNAP, [f"DOWN L {left + 40} {top + 40}", f"UP L {left + 40} {top + 40}"]),
        (f"{x},{y}", "Right,Down+Up", [f"DOWN R {at}", f"UP R {at}"]),
        (f"{x},{y}", "Middle,Down+Up", [f"DOWN M {at}", f"UP M {at}"]),
        (f"{x},{y}", "Left,Double", [f"DOWN L {at}", f"UP L {at}", f"DBLCLK L {at}", f"UP L {at}"]),
        (f"{x},{y}", "Wheel,Down", [f"WHEEL -120 {at}"]),
        (f"{x},{y}", "Wheel,Up", [f"WHEEL 120 {at}"]),
        (f"{x},{y}", "Left", []),
    ]
    seen = 0
    for text, options, expected in cases:
        r = h.zelko(h.script(mouse(h, "Mouse Click", text, options)))
        assert r.code == 0
        if expected:
            probe.wait_for(lambda line: len(probe.events()) >= seen + len(expected), what=options)
        events, seen = new_events(probe, seen)
        assert events == expected, options
    assert keys_down(h) == []
    probe.close()


@wine_only
def test_drags_and_a_drag_left_open(h):
    probe = Probe(h)
    left, top, _, _ = probe.area
    start, end = (left + 20, top + 30), (left + 200, top + 250)
    r = h.zelko(h.script(
        mouse(h, "Mouse Click", f"{start[0]},{start[1]}", "Left,Down"),
        mouse(h, "Move", f"{end[0]},{end[1]}"),
        mouse(h, "Mouse Click", "", "Left,Up"),
    ), "-L")
    assert DRAG_WARNING not in r.log
    probe.wait_for(lambda line: line.startswith("UP L"), what="the drag's end")
    assert probe.events() == [f"DOWN L {start[0]} {start[1]}", f"UP L {end[0]} {end[1]}"]
    # A button still down when the run ends is let go, with a warning.
    r = h.zelko(h.script(mouse(h, "Mouse Click", f"{start[0]},{start[1]}", "Left,Down")), "-L")
    assert DRAG_WARNING in r.new_log
    probe.wait_for(lambda line: len(probe.events()) == 4, what="the released button")
    assert probe.events()[2:] == [f"DOWN L {start[0]} {start[1]}", f"UP L {start[0]} {start[1]}"]
    assert keys_down(h) == []
    probe.close()


@wine_only
def test_points_absolute_relative_and_kept_in_place(h):
    # The probe keeps a client on the display: when its last client leaves, the X server
    # starts afresh and puts the pointer back in the middle of the screen.
    probe = Probe(h)
    # (text, options, where the cursor is afterwards); each run starts where the last ended.
    cases = [
        ("300,300", SNAP, (300, 300)),
        ("10,-5", "Relative to Current Position," + SNAP, (310, 295)),
        ("", "Relative to Current Position", (310, 295)),
        ("100+20,50*2", "", (120, 100)),
        ("700,650", "", (700, 650)),  # animated, then exactly there
        ("715,655", "", (715, 655)),  # 8 steps, then there
        ("719,651", "", (719, 651)),  # no steps
        ("9999,400", "", (719, 651)),
        ("9999,400", SNAP, (1279, 400)),
    ]
    for text, options, expected in cases:
        assert h.zelko(h.script(mouse(h, "Move", text, options))).code == 0
        assert cursor(h) == expected, (text, options)
    probe.close()


@wine_only
def test_window_relative_points_start_at_the_foreground_window(h):
    probe = Probe(h)
    # No window was used, so the foreground window (the probe, whose frame starts at 100,100)
    # is the current window.
    h.zelko(h.script(mouse(h, "Mouse Click", "330,40", "Left,Down+Up,Window")))
    probe.wait_for(lambda line: line.startswith("UP L"), what="the click")
    assert probe.events() == ["DOWN L 430 140", "UP L 430 140"]
    probe.close()


@wine_only
def test_saved_position_survives_the_run(h):
    probe = Probe(h)  # keeps the display, and so the pointer, as it is between runs
    for axis in "XY":
        h.reg_delete(SAVED + axis)
    h.zelko(h.script(
        mouse(h, "Move", "321,234", SNAP),
        mouse(h, "Save Current Position"),
        mouse(h, "Move", "700,700", SNAP),
        mouse(h, "Return to Saved Position"),
    ))
    assert cursor(h) == (321, 234)
    assert [h.reg_query(SAVED + axis) for axis in "XY"] == [("REG_DWORD", 321), ("REG_DWORD", 234)]
    h.zelko(h.script(mouse(h, "Move", "50,60", SNAP)))
    h.zelko(h.script(mouse(h, "Return to Saved Position", options=SNAP)))
    assert cursor(h) == (321, 234)
    for axis in "XY":
        h.reg_delete(SAVED + axis)
    probe.close()


@wine_only
def test_image_variants_fail_when_nothing_is_found(h):
    probe = Probe(h)
    for action in ("Move to Image", "Click on Image"):
        r = h.zelko(h.script(mouse(h, action, "picture.bmp", onfail="Stop Silently")), "-L")
        assert "RUN FAILED" in r.new_log, action
    assert probe.events() == []
    probe.close()


@wine_only
def test_move_to_window_reaches_its_centre(h):
    probe = Probe(h)
    h.zelko(h.script(mouse(h, "Move to Window", "Input Probe", "Title", onfail="Stop Silently")))
    assert cursor(h) == (100 + 640 // 2, 100 + 440 // 2)
    h.zelko(h.script(mouse(h, "Move to Window", str(probe.edit), "Handle," + SNAP, onfail="Stop Silently")))
    assert cursor(h) == (104 + 10 + 300 // 2, 123 + 10 + 380 // 2)
    r = h.zelko(h.script(mouse(h, "Move to Window", "No such window", "Title", onfail="Stop Silently")), "-L")
    assert "Unable to find window 'No such window'" in r.new_log
    probe.close()


@native_only
def test_mouse_actions_fail_cleanly_without_a_desktop(h):
    for action in ("Mouse Click", "Move", "Save Current Position"):
        r = h.zelko(h.script(mouse(h, action, "10,10", onfail="Stop Silently")), "-L")
        assert "Error:  Mouse input is not available on this platform" in r.new_log, action
