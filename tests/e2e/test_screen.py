"""Looking at the screen end to end: pictures and pixels found at the places where our
painter shows them, with and without tolerance, mask colour and required percentage; clicks
on a picture landing in its middle; the window under a picture; captures of the screen and of
a window as bitmap files; and bad input giving clear results."""

from harness import native_only, wine_only
from painter import BACKGROUND, Painter, needle, read_bmp, shifted, spotted, write_bmp

LOG_LEVEL = "HKCU\\Software\\Zelko\\LogLevel"
VARS = "HKCU\\Software\\Zelko\\UserVariables\\"
PIXEL_AT, PIXEL_COLOUR = (901, 703), "12AB34"
MAGENTA = (255, 0, 255)


def found_at(h, step, *more):
    """Runs the step (its output going to %found) and gives the value stored, or None when
    the run failed."""
    r = h.zelko(h.script(step, *more), "-L")
    if "RUN FAILED" in r.new_log:
        return None
    value = h.reg_query(VARS + "found")
    h.reg_delete(VARS + "found")
    return value[1] if value else ""


def check(h, action, text, options="Quick", *values, **fields):
    fields.update({f"value{n + 1}": v for n, v in enumerate(values)})
    return h.step(action, text=text, options=options, output="Variable", output_target="%found",
                  onfail="Stop Silently", **fields)


def pictures(h):
    """The picture files and the painter showing them: the needle at (200, 150), the needle
    with red raised by 8 at (600, 150), the needle with its middle repainted at (200, 400), a
    10 x 10 picture with 10 and with 11 pixels changed at (800, 400) and (1000, 400), a single
    pixel, and a red square for a colour pattern at (40, 900)."""
    n = needle()
    middle = [[MAGENTA if 5 <= x < 10 and 5 <= y < 10 else p for x, p in enumerate(row)] for y, row in enumerate(n)]
    repainted = [[(250, 250, 0) if 5 <= x < 10 and 5 <= y < 10 else p for x, p in enumerate(row)]
                 for y, row in enumerate(n)]
    small = needle(10, seed=100)
    files = {
        "needle": write_bmp(h.tmp / "needle.bmp", n),
        "shifted": write_bmp(h.tmp / "shifted.bmp", shifted(n)),
        "masked": write_bmp(h.tmp / "masked.bmp", middle),
        "repainted": write_bmp(h.tmp / "repainted.bmp", repainted),
        "small": write_bmp(h.tmp / "small.bmp", small),
        "ten": write_bmp(h.tmp / "ten.bmp", spotted(small, 10)),
        "eleven": write_bmp(h.tmp / "eleven.bmp", spotted(small, 11)),
        "red": write_bmp(h.tmp / "red.bmp", [[(255, 0, 0)] * 4] * 4),
    }
    painter = Painter(h, ("show", files["needle"], 200, 150), ("show", files["shifted"], 600, 150),
                      ("show", files["repainted"], 200, 400), ("show", files["ten"], 800, 400),
                      ("show", files["eleven"], 1000, 400), ("pixel", *PIXEL_AT, PIXEL_COLOUR),
                      ("show", files["red"], 40, 900))
    return painter, files


@wine_only
def test_pictures_are_found_where_they_are_shown(h):
    painter, f = pictures(h)
    needle_path = str(f["needle"]).replace("/", "\\")
    cases = [
        # step, value stored (None: not found)
        (check(h, "IF Image is Visible", "Z:" + needle_path), "200, 150"),
        # Exact colours only: the raised picture is found where it is shown, the needle only
        # at its own place; with tolerance 8 the needle is found on the raised copy too.
        (check(h, "IF Image is Visible", "Z:" + needle_path, "Quick", "0", "400,0", "1279,1023"), None),
        (check(h, "IF Image is Visible", "Z:" + needle_path, "Quick", "8", "400,0", "1279,1023"), "600, 150"),
        (check(h, "IF Image is Visible", "Z:" + needle_path, "Quick", "7", "400,0", "1279,1023"), None),
        # The masked picture's magenta middle matches the repainted middle.
        (check(h, "IF Image is Visible", "Z:" + str(f["masked"]).replace("/", "\\"), "Quick,Masked", "0", "0,300",
               "1279,1023"), "200, 400"),
        (check(h, "IF Image is Visible", "Z:" + str(f["masked"]).replace("/", "\\"), "Quick", "0", "0,300",
               "1279,1023"), None),
        # 90 % of 100 pixels: 10 changed pixels are allowed, 11 are not.
        (check(h, "IF Image is Visible", "Z:" + str(f["small"]).replace("/", "\\"), "Quick", "0", "700,300",
               "1279,600", "90"), "800, 400"),
        (check(h, "IF Image is Visible", "Z:" + str(f["small"]).replace("/", "\\"), "Quick", "0", "900,300",
               "1279,600", "90"), None),
        # A list stops at the first picture found.
        (check(h, "IF Image is Visible", f"Z:{str(f['small']).replace('/', chr(92))} ; Z:{needle_path}"), "200, 150"),
        # A colour pattern: a 2 x 2 square of 0xF0 red matches the painted 0xFF red.
        (check(h, "IF Image is Visible", "F00*4"), "40, 900"),
        # Pixels: the first of a colour, the single-pixel test, the pixel's colour.
        (check(h, "IF Pixel is Visible", PIXEL_COLOUR), "901, 703"),
        (check(h, "IF Pixel is Visible", "#12AB34", "Quick", "0", "901,703", "901,703"), "901, 703"),
        (check(h, "IF Pixel is Visible", "0x14ab30", "Quick", "4"), "901, 703"),
        (check(h, "IF Pixel is Visible", "0x14ab30", "Quick", "0"), None),
        (check(h, "IF Pixel Equals", PIXEL_COLOUR, "Quick", "900+1,703"), ""),
        (check(h, "IF Pixel Equals", "FFFFFF", "Quick", "901,703"), None),
        # The slow scan reads pixel by pixel and finds the same.
        (check(h, "IF Image is Visible", "Z:" + needle_path, "Quick,Slow Pixel Scan", "0", "190,140", "230,180"),
         "200, 150"),
    ]
    for step, expected in cases:
        assert found_at(h, step) == expected, step
    painter.close()


@wine_only
def test_clicks_on_a_picture_land_in_its_middle(h):
    painter, f = pictures(h)
    needle_path = "Z:" + str(f["needle"]).replace("/", "\\")
    masked_path = "Z:" + str(f["masked"]).replace("/", "\\")
    r = h.zelko(h.script(
        h.step("Click on Image", text=needle_path, output="Variable", output_target="%at", onfail="Stop Silently"),
        h.step("Click on Image", text=masked_path, options="Masked", value2="0,300", value3="1279,1023", onfail="Stop Silently"),
        h.step("Use Window", text=needle_path, options="Image", onfail="Stop Silently"),
        h.step("Get Window Info", options="Class", output="Variable", output_target="%class"),
    ), "-L")
    assert "RUN FAILED" not in r.new_log, r.new_log
    painter.wait_for(lambda line: line.startswith("down L 208 408"))
    assert painter.presses() == ["down L 208 158", "down L 208 408"]
    assert h.reg_query(VARS + "at") == ("REG_SZ", "200, 150")
    assert h.reg_query(VARS + "class") == ("REG_SZ", "ZelkoPainter")
    # Moved elsewhere, the picture is found there.
    painter.move(0, 700, 700)
    h.zelko(h.script(h.step("Move to Image", text=needle_path, output="Variable", output_target="%at")))
    assert h.reg_query(VARS + "at") == ("REG_SZ", "700, 700")
    for name in ("at", "class"):
        h.reg_delete(VARS + name)
    painter.close()


@wine_only
def test_bad_input_gives_clear_results(h):
    painter, f = pictures(h)
    corrupt = h.tmp / "corrupt.bmp"
    corrupt.write_bytes(b"BM" + bytes(60))
    empty = h.tmp / "empty.bmp"
    write_bmp(empty, [[]])
    needle_path = "Z:" + str(f["needle"]).replace("/", "\\")
    missing = "Z:" + str(h.tmp / "missing.bmp").replace("/", "\\")
    cases = [
        (check(h, "IF Image is Visible", missing), f"Unable to open file '{missing}'"),
        (check(h, "IF Image is Visible", "Z:" + str(corrupt).replace("/", "\\")), None),
        (check(h, "IF Image is Visible", "Z:" + str(empty).replace("/", "\\")), None),
        # A rectangle smaller than the picture finds nothing.
        (check(h, "IF Image is Visible", needle_path, "Quick", "0", "200,150", "210,160"), None),
        (check(h, "Move to Image", "no.colour.here", ""), None),
    ]
    for step, error in cases:
        r = h.zelko(h.script(step), "-L")
        assert r.code == 0 and "RUN FAILED" in r.new_log, step
        if error:
            assert "Error:  " + error in r.new_log, r.new_log
    # A percentage of 500 counts as 100; a colour text that is no colour is black.
    assert found_at(h, check(h, "IF Image is Visible", needle_path, "Quick", "0", "", "", "500")) == "200, 150"
    assert found_at(h, check(h, "IF Pixel is Visible", "no colour", "Quick", "0", "0,0", "1279,1023")) is None
    painter.close()


@wine_only
def test_captures_are_bitmap_files_of_what_shows(h):
    painter, _ = pictures(h)
    shot = h.tmp / "run" / "window.bmp"
    r = h.zelko(h.script(
        h.step("Image Capture", options="Area", value1="195,145", value2="30,30", output="File",
               output_target=str(shot.name)),
        h.step("Start Browser", onfail="Stop Silently", onfail_image="1"),
    ), "-L")
    bits, rows = read_bmp(shot)
    assert bits in (24, 32)
    assert len(rows) == 30 and len(rows[0]) == 30
    assert rows[0][0] == BACKGROUND
    assert rows[5][5] == needle()[0][0]
    # The failure screenshot: the whole screen, named after the log and the step.
    failures = [p for p in (h.tmp / "run").iterdir() if p.name.startswith("zelkoLog [Step 2] FAILURE ")]
    assert len(failures) == 1, list((h.tmp / "run").iterdir())
    _, whole = read_bmp(failures[0])
    assert len(whole) == 1024 and len(whole[0]) == 1280
    assert whole[150][200] == needle()[0][0]
    painter.close()


@native_only
def test_without_a_screen_searches_say_so(h):
    for action in ("IF Image is Visible", "IF Pixel is Visible", "Wait for Pixel"):
        r = h.zelko(h.script(h.step(action, text="F00*4", onfail="Stop Silently")), "-L")
        assert "RUN FAILED" in r.new_log, action
        assert ("Reading the screen is not available on this platform" in r.new_log or
                "needs a desktop, which this platform does not have" in r.new_log), r.new_log
