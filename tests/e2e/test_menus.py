"""The menu actions against the test application under Wine.

Wine keeps menus per process: another process's menu bar cannot be read (GetMenu gives a
handle that IsMenu rejects, error 1401). "Select Menu Item" on the test application therefore
always takes its keyboard way here; the reading of a menu bar and the posting of the command
found in it are proven in-process by the unit tests (WindowSteps, under Wine)."""

from testapp import TITLE, TestApp, into, run_logged, step, use

VK_DOWN, VK_RETURN, VK_ESCAPE = 0x28, 0x0D, 0x1B
SC_MINIMIZE, SC_MAXIMIZE, SC_RESTORE, SC_KEYMENU = "F020", "F030", "F120", "F100"


def menu(h, text, **fields):
    return step(h, "Select Menu Item", text=text, **fields)


def system(h, text, **fields):
    return step(h, "Select System Menu", text=text, **fields)


def test_select_menu_item_reaches_nested_items_by_keyboard(h):
    app = TestApp(h)
    r = run_logged(h, h.script(
        use(h, TITLE, "Exact Title"),
        menu(h, "&File, &Open"),
        menu(h, "&Edit; &Options ;&Bold"),
        menu(h, "Help;About"),  # no "&": each level's first letter
        menu(h, "File;E&xit"),
    ))
    lines = app.wait_for("menu 103")
    picked = [line for line in lines if line.startswith("menu ")]
    assert picked == ["menu 101", "menu 212", "menu 301", "menu 103"], (lines, r.new_log)
    assert app.ended() == 0
    # The first level is chosen with Alt held, the others by their keys alone.
    assert "syskey 70 0" in lines and "syskey 69 0" in lines, lines


def test_select_menu_item_fails_without_any_key_to_press(h):
    TestApp(h)
    r = run_logged(h, h.script(
        use(h, TITLE, "Exact Title"),
        menu(h, " ;; "),
    ))
    assert "Error:  Unable to find menu ' ;; '" in r.new_log, r.new_log


def test_select_system_menu_by_word_and_by_key(h):
    app = TestApp(h)
    run_logged(h, h.script(
        use(h, TITLE, "Exact Title"),
        system(h, "Ma&ximize"),
        into(h, "Get Window Info", "maximized", options="Maximized"),
        system(h, "&Restore"),
        system(h, "minimize"),
        system(h, "RESTORE"),
        system(h, "&n"),  # no word: Alt+Space, then the item's key (Mi&nimize)
    ))
    lines = app.wait_for(f"syscommand {SC_KEYMENU}")
    commands = [line.split()[1] for line in lines if line.startswith("syscommand ")]
    assert commands[:4] == [SC_MAXIMIZE, SC_RESTORE, SC_MINIMIZE, SC_RESTORE], lines
    assert SC_KEYMENU in commands[4:], lines


def test_select_system_menu_fails_on_an_unknown_item(h):
    TestApp(h)
    r = run_logged(h, h.script(use(h, TITLE, "Exact Title"), system(h, "Frobnicate")))
    assert "Error:  Unable to find system menu 'Frobnicate'" in r.new_log, r.new_log


def multiline(script):
    """The harness writes a script line by line; "{NL}" puts a line break inside a field."""
    return script.replace("{NL}", "\r\n")


def test_show_popup_menu_stores_the_chosen_line(h):
    # A helper posts the keys to the menu once it is on the screen: past the separator to B.
    keys = h.start_app("testapp", "--popup-keys", VK_DOWN, VK_DOWN, VK_RETURN)
    r = run_logged(h, multiline(h.script(
        into(h, "Show Popup Menu", "chosen", text="A{NL}-----{NL}  B{NL}"),
    )))
    assert keys.wait().returncode == 0
    # The menu shows the item without its leading blanks; the output is the line as written.
    assert '    %chosen = "  B" (3 bytes)' in r.new_log, r.new_log


def test_show_popup_menu_without_a_choice_fails(h):
    keys = h.start_app("testapp", "--popup-keys", VK_ESCAPE)
    r = run_logged(h, multiline(h.script(into(h, "Show Popup Menu", "chosen", text="A{NL}B"))))
    assert keys.wait().returncode == 0
    assert "Error:  No item was chosen from the popup menu" in r.new_log, r.new_log
    assert "%chosen" not in r.new_log
