"""Messages, prompts, the custom dialog and popups, end to end: every box and prompt is
answered through its own controls by a second program, the way a person would."""

import struct

from harness import both, native_only, win_path

VARS_KEY = "HKCU\\Software\\Zelko\\UserVariables"
DIALOG = "#32770"


def app(h, *args):
    """Runs the box answerer with arguments (under Wine) and returns its exit code."""
    return h.run([h._app("answer_box"), *map(str, args)], wine=True).returncode


def dialog(h, title, timeout=20):
    window = h.find_window(title, DIALOG, timeout=timeout)
    assert window is not None, f"no dialog titled {title!r}"
    return window.hwnd


def press(h, title, button):
    """Presses a button of the dialog titled `title`; returns the texts of its labels."""
    code, text = h.answer_box(title, button, timeout=20).wait()
    assert code == 0, f"could not press {button!r} in {title!r}"
    return text


def log_values(result, prefix):
    """The rest of each log line that starts with prefix."""
    return [line[len(prefix):] for line in result.log.splitlines() if line.startswith(prefix)]


def out(h, action, target, **fields):
    return h.step(action, output="Variable", output_target=target, **fields)


def log(h, text):
    return h.step("Write to Log", text=text)


def bitmap(path, width=8, height=6):
    """A small 24-bit BMP file."""
    row = (width * 3 + 3) & ~3
    pixels = b"".join(bytes([x * 30 % 256, y * 40 % 256, 200]) * 1 for y in range(height)
                      for x in range(width))
    data = b"".join(pixels[y * width * 3:(y + 1) * width * 3] + b"\0" * (row - width * 3)
                    for y in range(height))
    header = struct.pack("<2sIHHI", b"BM", 54 + len(data), 0, 0, 54)
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 24, 0, len(data), 2835, 2835, 0, 0)
    path.write_bytes(header + info + data)


# ---------------------------------------------------------------- message boxes


def test_each_button_of_each_box_gives_its_value_and_last_command(h):
    boxes = [  # action, options, button pressed, stored value ("" for none), command
        ("Display Message", "", "OK", None, "OK|1"),
        ("Display Warning", "", "OK", None, "OK|1"),
        ("Ask Yes/No Question", "", "Yes", "1", "Yes|6"),
        ("Ask Yes/No Question", "", "No", "0", "No|7"),
        ("Custom Message", "Yes,Cancel,QUESTION", "Cancel", "2", "Cancel|2"),
        ("Custom Message", "Yes,Cancel", "No", "7", "No|7"),
        ("Custom Message", "OK,Cancel", "OK", "1", "OK|1"),
        ("Custom Message", "Retry", "Retry", "4", "Retry|4"),
        ("Custom Message", "Abort,STOP", "Ignore", "5", "Ignore|5"),
        ("Custom Message", "Abort", "Abort", "3", "Abort|3"),
    ]
    steps = []
    for i, (action, options, _, _, _) in enumerate(boxes):
        steps.append(out(h, action, f"%b{i}", text=f"Box number {i}", value1=f"Box {i}",
                         options=options))
        steps.append(log(h, f"R{i}:{{command}}|{{command_id}}|%b{i}"))
    running = h.zelko(h.script(*steps), wait=False)
    for i, (_, _, button, _, _) in enumerate(boxes):
        assert press(h, f"Box {i}", button) == f"Box number {i}"
    result = running.wait()
    assert result.code == 0, result.log
    for i, (_, _, _, stored, command) in enumerate(boxes):
        assert log_values(result, f"R{i}:") == [f"{command}|{stored or f'%b{i}'}"]


def test_time_limits_close_boxes_prompts_and_dialogs_as_unanswered(h):
    h.reg_delete(VARS_KEY, key=True)  # an unanswered prompt keeps what the variable held before
    script = h.script(
        h.step("Display Message", text="Closes by itself", value1="Timed", timeout="1"),
        log(h, "M:{command}|{command_id}"),
        out(h, "Ask Yes/No Question", "%ask", text="Closes by itself", value1="Timed ask", timeout="1"),
        log(h, "A:{command_id}|%ask"),
        out(h, "Input Value", "%typed", text="Nothing typed", timeout="=0.5*2"),
        log(h, "I:{command}|%typed"),
        out(h, "Custom Dialog", "%form", text="Field", value1="Timed form", value2="EDIT",
            timeout="1"),
        log(h, "C:{command}|%form"),
    )
    result = h.zelko(script, "-L")
    assert result.code == 0, result.log
    assert log_values(result, "M:") == ["|0"]
    assert log_values(result, "A:") == ["0|0"]
    assert log_values(result, "I:") == ["Cancel|%typed"]
    assert log_values(result, "C:") == ["Cancel|%form"]
    assert result.log.count("    1 second(s) allowed for message to close") == 4


def test_long_messages_are_cut_and_long_titles_too(h):
    script = h.script(h.step("Display Message", text="x" * (10 << 20), value1="T" * 5000))
    running = h.zelko(script, wait=False, timeout=120)
    assert press(h, "T" * 259, "OK") == "x" * 3840 + "<<MESSAGE TRUNCATED>>"
    assert running.wait().code == 0


# ---------------------------------------------------------------- prompts


def test_input_and_list_prompts_answered_through_their_controls(h):
    h.reg_set(f"{VARS_KEY}\\name", "REG_SZ", "Ann")
    items = ";".join(f"item{i}" for i in range(100000))
    script = h.script(
        out(h, "Input Value", "%name", text="Your name?", value1="Input"),
        out(h, "Input Value", "%name", text="Again?", value1="Input again"),
        log(h, "I:%name|{command}"),
        out(h, "Input Value", "%notes", text="Notes", value1="Notes", options="Multi"),
        out(h, "Select from List", "%colour", text="Pick one;red;green;blue", value1="List"),
        out(h, "Select from List", "%many", text="Pick,several,of,these", value1="Multi",
            options="Multi"),
        out(h, "Select from List", "%big", text="Pick;" + items, value1="Big"),
        log(h, "N:%notes"),
        log(h, "L:%colour|%many|%big"),
    )
    running = h.zelko(script, wait=False, timeout=180)
    hwnd = dialog(h, "Input")
    texts = [text for _, _, _, text in h.children(hwnd)]
    assert "Ann" in texts and "\nYour name?" in [t.replace("\r", "") for t in texts]
    assert app(h, "--set-text", hwnd, 1269, "Bob") == 0
    press(h, "Input", "OK")
    press(h, "Input again", "Cancel")
    hwnd = dialog(h, "Notes")
    assert app(h, "--set-text", hwnd, 1270, "line one\r\nline two") == 0
    press(h, "Notes", "OK")
    hwnd = dialog(h, "List")
    assert app(h, "--pick", hwnd, 1271, "green") == 0
    assert press(h, "List", "OK") == "Pick one"
    hwnd = dialog(h, "Multi")
    for item in ("several", "these"):
        assert app(h, "--pick", hwnd, 1272, item) == 0
    press(h, "Multi", "OK")
    hwnd = dialog(h, "Big", timeout=60)
    assert app(h, "--pick", hwnd, 1271, "item99999") == 0
    press(h, "Big", "OK")
    result = running.wait()
    assert result.code == 0, result.log
    assert log_values(result, "I:") == ["Bob|Cancel"]
    assert "N:line one\r\nline two\r\n" in result.log
    assert log_values(result, "L:") == ["green|several;these|item99999"]


def test_login_keeps_the_name_and_only_an_enciphered_password(h):
    script = h.script(
        out(h, "Login Prompt", "%who", text="Sign in", value1="Login"),
        out(h, "Decrypt Text", "%plain", text="%login_password", value1="PLOVERKIT", options="Bit"),
        log(h, "P:%who|%login_username|%plain|{login_password}"),
    )
    running = h.zelko(script, wait=False)
    hwnd = dialog(h, "Login")
    assert app(h, "--set-text", hwnd, 1269, "ann") == 0
    assert app(h, "--set-text", hwnd, 1314, "s3cret") == 0
    assert press(h, "Login", "Login") == "Sign in\n&User Name:\n&Password:"
    result = running.wait()
    assert result.code == 0, result.log
    assert log_values(result, "P:") == ["ann|ann|s3cret|s3cret"]
    stored = h.reg_query(f"{VARS_KEY}\\login_password")
    assert stored is not None and "s3cret" not in stored[1]


def test_file_folder_date_and_drive_choices(h):
    chosen = h.tmp / "chosen.txt"
    chosen.write_text("x")
    h.reg_set(f"{VARS_KEY}\\folder", "REG_SZ", win_path(h.tmp))
    script = h.script(
        out(h, "Select File", "%file", text="Text files (*.txt)", value1="Pick file"),
        out(h, "Select Folder", "%folder", value1="Pick folder"),
        out(h, "Select Date", "%day", value1="Pick date"),
        out(h, "Select Drive", "%drive", text="Drive?", value1="Pick drive"),
        log(h, "F:%file|%folder|{command}"),
        log(h, "D:%day|%drive"),
    )
    running = h.zelko(script, wait=False)
    hwnd = dialog(h, "Pick file")
    assert app(h, "--set-text", hwnd, 1148, win_path(chosen)) == 0
    press(h, "Pick file", "Open")
    dialog(h, "Browse for Folder")
    press(h, "Browse for Folder", "OK")
    press(h, "Pick date", "OK")
    hwnd = dialog(h, "Pick drive")
    assert app(h, "--pick", hwnd, 1271, "C:") == 0
    press(h, "Pick drive", "OK")
    result = running.wait()
    assert result.code == 0, result.log
    assert log_values(result, "F:") == [f"{win_path(chosen)}|{win_path(h.tmp)}|OK"]
    day, drive = log_values(result, "D:")[0].split("|")
    assert drive == "C:"
    assert sum(c.isdigit() for c in day) >= 6, day  # today, in the short date form


# ---------------------------------------------------------------- the custom dialog


def test_custom_dialog_filled_through_its_controls(h):
    text = "Name:|Remember me|Next|Colour;red;green;blue|<a href=\"http://example.com/\">Example</a>"
    script = h.script(
        out(h, "Custom Dialog", "%form", text=text, value1="Sample Dialog", value2="EDIT",
            value3="CHECKBOX", value4="BUTTON", value5="LIST", value6="LINK"),
        log(h, "NOT JUMPED"),
        h.step("Label", text="Next"),
        log(h, "C:%form|{command}|{command_id}"),
        out(h, "Custom Dialog", "%odd", text="<a href=|no end</a>|a;b|", value1="Odd Dialog",
            value2="LINK", value3="LABEL", value4="LIST", value5="what", value6="PASSWORD",
            options="Center"),
        log(h, "O:%odd|{command}"),
    )
    running = h.zelko(script, "-L", wait=False)
    hwnd = dialog(h, "Sample Dialog")
    assert app(h, "--set-text", hwnd, 1229, "typed") == 0
    assert app(h, "--check", hwnd, 1183, 1) == 0
    assert app(h, "--pick", hwnd, 1284, "green") == 0
    texts = {cid: t for _, cid, _, t in h.children(hwnd)}
    assert texts[1254] == "Sample Dialog" and texts[1175 + 2] == "Next" and texts[1375] == "Example"
    press(h, "Sample Dialog", "1177")
    hwnd = dialog(h, "Odd Dialog")
    assert app(h, "--set-text", hwnd, 1319, "pw") == 0
    press(h, "Odd Dialog", "OK")
    result = running.wait()
    assert result.code == 0, result.log
    assert "NOT JUMPED" not in result.log
    assert '    Jumping to label "Next" at [Step 3]' in result.log
    assert log_values(result, "C:") == ["typed;checked;Next;green;Example|Next|1177"]
    assert log_values(result, "O:") == ["<a href=;no end</a>;;pw|OK"]


# ---------------------------------------------------------------- popups


def hold(h, title):
    """A box that keeps the run waiting while the test looks at the popups."""
    return h.step("Display Message", text="holding", value1=title)


def gone(h, cls, title):
    return h.find_window(title, cls, timeout=0) is None


def wait_gone(h, cls, title, timeout=15):
    import time
    deadline = time.monotonic() + timeout
    while not gone(h, cls, title):
        assert time.monotonic() < deadline, f"{cls} {title!r} is still there"
        time.sleep(0.2)


def test_popups_appear_show_their_text_and_go_on_time(h):
    picture = h.tmp / "picture.bmp"
    bitmap(picture)
    script = h.script(
        h.step("Screen Message", text="first tip", timeout="30"),
        h.step("Delay", timeout="0.2"),
        h.step("Screen Message", text="second tip", timeout="30"),
        h.step("Status Popup", text="Working on it", timeout="30"),
        h.step("Balloon Popup", text="Floating", value2="300,200", options="Float", timeout="30"),
        h.step("Display Image", text=win_path(picture), value2="300", timeout="30"),
        hold(h, "Hold 1"),
        h.step("Progress Bar Popup", text="Copying: 75 % done", timeout="1"),
        h.step("Screen Message", text="short tip", timeout="1"),
        hold(h, "Hold 2"),
        h.step("Status Popup", text=" "),
        h.step("Display Image", text="missing_picture.bmp", onfail="Stop Silently"),
    )
    running = h.zelko(script, "-L", wait=False)
    dialog(h, "Hold 1")
    # The second screen message replaced the first.
    assert h.find_window("second tip", "tooltips_class32") is not None
    assert gone(h, "tooltips_class32", "first tip")
    assert h.find_window("Working on it", "OrlenPopup") is not None
    assert h.find_window("Floating", "tooltips_class32") is not None
    assert h.find_window(win_path(picture), "ZelkoImage") is not None
    press(h, "Hold 1", "OK")
    dialog(h, "Hold 2")
    popup = h.find_window("Copying: 75 % done", "OrlenPopup", timeout=10)
    assert popup is not None
    bars = [hwnd for hwnd, _, cls, _ in h.children(popup.hwnd) if cls == "msctls_progress32"]
    assert len(bars) == 1 and h.send_message(bars[0], 0x408) == 75  # PBM_GETPOS
    wait_gone(h, "OrlenPopup", "Copying: 75 % done")
    wait_gone(h, "tooltips_class32", "short tip")
    press(h, "Hold 2", "OK")
    result = running.wait()
    assert "Image file 'missing_picture.bmp' not found" in result.log


def test_tray_icon_is_there_until_the_run_ends(h):
    script = h.script(
        h.step("Increment Variable", output="Variable", output_target="%pass"),
        h.step("IF Expression", text="%pass = 1"),
        h.step("Tray Icon", text="My tip"),
        h.step("Balloon Popup", text="Report ready", value1="Reports", timeout="1"),
        hold(h, "First run"),
        h.step("Set Run Repeats", text="2"),
        h.step("ELSE"),
        hold(h, "Second run"),
        h.step("END IF"),
    )
    h.reg_delete(f"{VARS_KEY}\\pass")
    running = h.zelko(script, "-L", wait=False)
    dialog(h, "First run")
    main = h.find_window("Zelko Studio", "ZelkoClass", visible=False)
    assert main is not None
    assert app(h, "--tray", main.hwnd, 1001) == 0
    assert app(h, "--tray", main.hwnd, 1002) == 0
    press(h, "First run", "OK")
    dialog(h, "Second run")
    assert app(h, "--tray", main.hwnd, 1001) == 1
    assert app(h, "--tray", main.hwnd, 1002) == 1
    press(h, "Second run", "OK")
    assert running.wait().code == 0


def test_run_tracking_window_shows_the_step(h):
    script = h.script(
        h.step("Zelko Setting Change", text="Track"),
        hold(h, "Tracked"),
        h.step("Zelko Setting Change", text="Track", options="OFF"),
    )
    running = h.zelko(script, wait=False)
    dialog(h, "Tracked")
    tracking = [w for w in h.windows() if w.cls == "ZelkoTopmostMessage"]
    assert len(tracking) == 1 and tracking[0].title.startswith("Step 2 : "), tracking
    assert "Display Message" in tracking[0].title
    press(h, "Tracked", "OK")
    assert running.wait().code == 0


# ---------------------------------------------------------------- without a desktop


@native_only
def test_without_a_desktop_boxes_fail_and_text_popups_go_to_standard_error(h):
    script = h.script(
        h.step("Status Popup", text="50% done"),
        h.step("Screen Message", text="note", timeout="1"),
        h.step("Display Message", text="hello"),
    )
    result = h.zelko(script, "-L")
    assert "[Status] 50% done" in result.stderr
    assert "[Screen Message] note" in result.stderr
    assert "'Display Message' is not available on this platform" in result.log


@both
def test_display_image_of_a_broken_file_fails_clearly(h):
    broken = h.tmp / "run" / "broken.bmp"
    broken.parent.mkdir(exist_ok=True)
    broken.write_bytes(b"BM" + b"\xff" * 40)
    script = h.script(h.step("Display Image", text="broken.bmp", onfail="Stop Silently"))
    result = h.zelko(script, "-L")
    assert "Unable to show image 'broken.bmp': " in result.log
