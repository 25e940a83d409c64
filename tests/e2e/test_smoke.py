"""The harness's own checks, and the first runs of the runner."""

from harness import both, native_only, wine_only

WM_COMMAND = 0x0111
VK_RETURN = 0x0D
IDOK, IDCANCEL = 1, 2


def show_box(h, title, text, buttons):
    """Starts show_box.exe without waiting; its exit code is the button that answered."""
    return h.start([h.build_win32 / "tests" / "apps" / "show_box.exe", title, text, buttons],
                   wine=True)


@wine_only
def test_answer_box_presses_the_named_button(h):
    # (button as given, the answer MessageBox returns)
    cases = [("&Yes", 6), ("No", 7), ("cancel", 2), ("2", 2)]
    for button, answer in cases:
        helper = h.answer_box("Smoke box", button)
        shown = h.run([h.build_win32 / "tests" / "apps" / "show_box.exe", "Smoke box",
                       r"Line one\nLine two", "YESNOCANCEL"], wine=True, timeout=30)
        code, text = helper.wait()
        assert (code, text, shown.returncode) == (0, "Line one\nLine two", answer), button


@wine_only
def test_answer_box_gives_up_when_no_box_comes(h):
    assert h.answer_box("No such box", "OK", timeout=0.5).wait() == (1, "")


@wine_only
def test_windows_of_a_box_can_be_found_and_read(h):
    shown = show_box(h, "Window box", "Read me", "OKCANCEL")
    window = h.find_window("Window box", "#32770", timeout=10)
    assert window is not None
    texts = h.window_texts(hwnd=window.hwnd)
    assert "Read me" in texts and "OK" in texts and "Cancel" in texts
    assert "Window box" in h.window_texts()
    h.post_message(window.hwnd, WM_COMMAND, IDCANCEL)
    assert shown.wait(10).returncode == IDCANCEL


@wine_only
def test_a_key_press_reaches_the_foreground_box(h):
    shown = show_box(h, "Key box", "Press Enter", "OKCANCEL")
    assert h.find_window("Key box", timeout=10) is not None
    h.press_key(VK_RETURN)
    assert shown.wait(10).returncode == IDOK


@both
def test_registry_helpers_round_trip(h):
    base = "HKCU\\Software\\ZelkoHarnessCheck"
    h.reg_delete(base, key=True)
    try:
        cases = [
            (base + "\\Text", "REG_SZ", "caf\u00e9 \u20ac  two  blanks"),
            (base + "\\Number", "REG_DWORD", 4294967295),
            (base + "\\", "REG_SZ", "the default value"),
            (base + "\\Sub\\Bytes", "REG_BINARY", b"\x00\x01\xff"),
            (base + "\\List", "REG_MULTI_SZ", ["one", "two words"]),
        ]
        for path, kind, value in cases:
            h.reg_set(path, kind, value)
            assert h.reg_query(path) == (kind, value), path
        h.reg_delete(base + "\\Text")
        assert h.reg_query(base + "\\Text") is None
        assert h.reg_query(base + "\\Number") is not None
    finally:
        h.reg_delete(base, key=True)
    assert h.reg_query(base + "\\Number") is None


@native_only
def test_mask_times_hides_clock_values_only(h):
    log = "\r\n".join([
        "SCRIPT: \"script.zks\"",
        "TIME:   9:05:03 on Friday, 12 December 2025",
        "[STEP 1] (09:05:03.0042):  Delay \"10\"",
        "[STEP 2]: Comment \"at 10:11:12\"",
        "Run Completed on [STEP 2] at 9:05:04   ELAPSED TIME: 1 second   STEPS RUN: 2 steps",
        "Time: 09:05  Action: \"Delay\"",
        "x [Step 2] FAILURE 2025-12-12_090503.bmp",
    ])
    assert h.mask_times(log) == "\r\n".join([
        "SCRIPT: \"script.zks\"",
        "TIME:   <TIME>",
        "[STEP 1] (<TIME>):  Delay \"10\"",
        "[STEP 2]: Comment \"at 10:11:12\"",
        "Run Completed on [STEP 2] at <TIME>   ELAPSED TIME: <ELAPSED>   STEPS RUN: 2 steps",
        "Time: <TIME>  Action: \"Delay\"",
        "x [Step 2] FAILURE <TIME>.bmp",
    ])


@both
def test_a_one_step_script_runs_to_a_result(h):
    result = h.zelko(h.script(h.step("Comment", text="smoke")), timeout=30)
    assert result.code == 0
    assert (result.dir / "script.zks").read_bytes().startswith(b"<Zelko>\r\n\t<step>\r\n")


@wine_only
def test_help_option_shows_the_startup_options_box(h):
    helper = h.answer_box("Startup Options", "OK", timeout=10)
    result = h.zelko(None, "-?", timeout=30)
    code, text = helper.wait()
    assert code == 0
    assert text.startswith("Startup (Command Line) Options:")
    assert result.code == 0


@wine_only
def test_exit_code_keeps_all_32_bits(h):
    result = h.zelko(h.script(h.step("Exit Run", text="3000")), timeout=30)
    assert result.code == 3000
