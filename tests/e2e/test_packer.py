"""zelkoc pack / unpack / check on files in the test's folder."""

import struct

from harness import both, native_only, win_path, wine_only

SCRIPT = (
    "<Zelko>\r\n"
    "<step>\r\n\t<action>Delay</action>\r\n\t<timeout>1</timeout>\r\n</step>\r\n"
    "<step>\r\n\t<action>Set Variable</action>\r\n\t<text>5</text>\r\n"
    "\t<output value=\"n\">Variable</output>\r\n</step>\r\n"
    "<step>\r\n\t<action>Comment</action>\r\n\t<text>done</text>\r\n</step>\r\n"
    "</Zelko>\r\n"
).encode("latin-1")


def zelkoc(h, *args):
    return h.run([h.build_native / "zelkoc", *args])


def write(h, name, data):
    path = h.tmp / name
    path.write_bytes(data if isinstance(data, bytes) else data.encode("latin-1"))
    return path


def read(path):
    return path.read_bytes()


def fake_runner(characteristics=0x0102):
    """The smallest file that passes the runner checks: DOS header, PE signature, COFF header."""
    dos = b"MZ" + b"\0" * 0x3A + struct.pack("<I", 0x40)
    coff = struct.pack("<HHIIIHH", 0x14C, 0, 0, 0, 0, 0, characteristics)
    return dos + b"PE\0\0" + coff + b"\0" * 64


def packed(h, script=SCRIPT, runner=None):
    script_path = write(h, "task.zks", script)
    runner_path = runner or write(h, "runner.exe", fake_runner())
    out = h.tmp / "Task.exe"
    r = zelkoc(h, "pack", script_path, "-o", out, "--runner", runner_path)
    assert r.returncode == 0, r.stderr
    return out, runner_path


@native_only
def test_pack_then_unpack_gives_the_script_back(h):
    out, runner_path = packed(h)
    image = read(out)
    assert image.startswith(read(runner_path))
    (n,) = struct.unpack("<I", image[-4:])
    assert len(read(runner_path)) + n + 4 == len(image)
    assert SCRIPT not in image  # the block is compressed and scrambled

    back = h.tmp / "back.zks"
    r = zelkoc(h, "unpack", out, "-o", back)
    assert r.returncode == 0, r.stderr
    assert read(back) == SCRIPT


@native_only
def test_check_loads_plain_and_compiled_scripts_alike(h):
    out, _ = packed(h)
    for path in (h.tmp / "task.zks", out):
        r = zelkoc(h, "check", "-v", path)
        assert r.returncode == 0, r.stdout + r.stderr
        assert "step 1: Delay (family 7)" in r.stdout
        assert "step 2: Set Variable (family 16)" in r.stdout
        assert r.stdout.rstrip().endswith(f"{path}: 3 steps"), r.stdout


@native_only
def test_check_reports_unknown_and_empty_actions(h):
    script = (
        "<Zelko><step><action>Delay</action></step>"
        "<step><action>Frobnicate Widget</action></step>"
        "<step><action>  </action></step>"
        "<step><action>Comment</action></step></Zelko>"
    )
    r = zelkoc(h, "check", write(h, "bad.zks", script))
    assert r.returncode == 2, r.stdout + r.stderr
    assert "bad.zks:1:57: error: unknown action 'Frobnicate Widget'" in r.stdout, r.stdout
    assert "bad.zks:1:96: error: step 3 has an empty <action>" in r.stdout, r.stdout
    assert ": 3 steps, 2 errors" in r.stdout, r.stdout


@native_only
def test_check_reports_the_runners_load_message(h):
    cases = [
        ("notes.txt", b"no steps in here", '" does not appear to contain Zelko actions'),
        ("bare.exe", fake_runner(), "Unable to read \""),
    ]
    for name, data, message in cases:
        r = zelkoc(h, "check", write(h, name, data))
        assert r.returncode == 2, (name, r.stdout, r.stderr)
        assert message in r.stdout, (name, r.stdout)
    r = zelkoc(h, "check", write(h, "empty.zks", b""))
    assert r.returncode == 1 and "0 steps" in r.stdout, r.stdout


@native_only
def test_errors_are_reported_with_exit_code_2(h):
    script = write(h, "task.zks", SCRIPT)
    text = write(h, "notes.txt", "nothing to see")
    runner = write(h, "runner.exe", fake_runner())
    dll = write(h, "library.dll", fake_runner(0x2102))
    missing = h.tmp / "missing.zks"
    out = h.tmp / "out.exe"
    compiled, _ = packed(h)
    cases = [
        ((), "no command"),
        (("frobnicate", script), "unknown command"),
        (("pack", script, "--runner", runner), "needs -o"),
        (("pack", script, "-o"), "needs a file name"),
        (("pack", script, "-x", "-o", out), "unknown option"),
        (("pack", missing, "-o", out, "--runner", runner), "cannot read"),
        (("pack", text, "-o", out, "--runner", runner), "is not a script"),
        (("pack", compiled, "-o", out, "--runner", runner), "compiled executable"),
        (("pack", script, "-o", out, "--runner", text), "not a PE executable"),
        (("pack", script, "-o", out, "--runner", dll), "not a PE executable"),
        (("pack", script, "-o", out, "--runner", compiled), "already carries a script"),
        (("pack", script, "-o", runner, "--runner", runner), "overwrite the runner"),
        (("unpack", missing, "-o", out), "cannot read"),
        (("unpack", script, "-o", out), "not a compiled executable"),
        (("unpack", runner, "-o", out), "carries no readable script"),
        (("check", missing), "could not be loaded"),
    ]
    for args, message in cases:
        r = zelkoc(h, *args)
        assert r.returncode == 2, (args, r.returncode, r.stderr)
        assert message in r.stderr, (args, r.stderr)
    assert not out.exists()
    assert read(runner) == fake_runner()


@native_only
def test_help(h):
    r = zelkoc(h, "--help")
    assert r.returncode == 0 and "zelkoc pack SCRIPT" in r.stdout


@native_only
def test_the_windows_and_native_runners_carry_a_script(h):
    for runner in (h.build_win32 / "zelko.exe", h.build_native / "zelko"):
        out, _ = packed(h, runner=runner)
        r = zelkoc(h, "check", "-v", out)
        assert r.returncode == 0, r.stdout + r.stderr
        assert "step 3: Comment (family 16)" in r.stdout and ": 3 steps" in r.stdout, r.stdout


@wine_only
def test_the_windows_packer_packs_with_the_runner_beside_it(h):
    script = write(h, "task.zks", SCRIPT)
    out = h.tmp / "Task.exe"
    r = h.run([h.build_win32 / "zelkoc.exe", "pack", win_path(script), "-o", win_path(out)],
              wine=True)
    assert r.returncode == 0, r.stdout + r.stderr
    assert read(out).startswith(read(h.build_win32 / "zelko.exe"))
    back = h.tmp / "back.zks"
    assert zelkoc(h, "unpack", out, "-o", back).returncode == 0
    assert read(back) == SCRIPT


@both
def test_a_packed_runner_runs_its_own_script(h):
    script = h.script(h.step("Comment", text="first"), h.step("Comment", text="second"))
    result = h.zelko(script, "-L", packed=True)
    assert "[STEP 1]" in result.log and "[STEP 2]" in result.log, result.log
