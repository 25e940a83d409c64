"""File and folder actions end to end, natively and under Wine, on trees each test makes:
the results go to variables, which a last step writes to a report file that the test reads.
Other tools check what the runner did (zlib's CRC-32, cmp, Python's own counts), and the
Windows-only actions are checked through what Wine's shell wrote."""

import os
import random
import struct
import subprocess
import time
import zlib
from pathlib import Path

from harness import both, native_only, win_path, wine_only

SEP = "|~|"


def path_of(h, path):
    """A path as the runner names it."""
    return str(path) if h.native else win_path(path)


def with_report(h, names, *steps, folder=None, **kw):
    """Runs the steps, then writes the variables named to report.txt in the current folder (the
    run's folder unless given); returns (result, dict)."""
    report = h.step("Write/Create File", value1="report.txt", options="Erase",
                    text=SEP.join(f"%{name}" for name in names))
    result = h.zelko(h.script(*steps, report), **kw)
    report_file = (folder or result.dir) / "report.txt"
    assert report_file.exists(), result.log
    values = report_file.read_bytes().decode("latin-1").split(SEP)
    return result, dict(zip(names, values))


def out(name):
    return {"output": "Variable", "output_target": name}


def failing(**fields):
    """A step that may fail: its failure is logged with its reason and the run goes on."""
    return {**fields, "onfail": "Variable", "onfail_target": "", "onfail_log": 1}


def tree(h, files):
    root = h.tmp / "work"
    for name, data in files.items():
        path = root / name
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_bytes(data if isinstance(data, bytes) else data.encode("latin-1"))
    root.mkdir(exist_ok=True)
    return root


@both
def test_reading_writing_and_examining_files(h):
    root = tree(h, {"crlf.txt": "one\r\ntwo\r\nthree", "zero.bin": b"a\0b", "lines.txt": "a\n\nb"})
    p = lambda name: path_of(h, root / name)
    w = p("w.txt")
    _, got = with_report(
        h, ["read", "nul", "line", "size", "mb", "lines", "base", "isdir", "part"],
        h.step("Write/Create File", value1=w, text="0123456789"),
        h.step("Write/Create File", value1=w, text="ab"),
        h.step("Write/Create File", value1=w, value2="-1", text="!"),
        h.step("Read File", value1=w, **out("read")),
        h.step("Read File", value1=p("zero.bin"), **out("nul")),
        h.step("Read File Line", value1=p("crlf.txt"), value2="2", **out("line")),
        h.step("Get File Info", value1=w, options="Size", **out("size")),
        h.step("Get File Info", value1=w, options="Size,MB", **out("mb")),
        h.step("Count File Lines", value1=p("lines.txt"), **out("lines")),
        h.step("Get File Info", value1=w, options="Name: Base+Ext", **out("base")),
        h.step("Get File Info", value1=path_of(h, root), options="Is Folder", **out("isdir")),
        h.step("Read File", value1=w, value2="2", value3="5", **out("part")),
    )
    # The report is written with escapes expanded: the "{\00}" that stood for the byte is one again.
    assert got == {"read": "ab23456789!", "nul": "a\0b", "line": "two", "size": "11", "mb": "0.01",
                   "lines": "3", "base": "w.txt", "isdir": "1", "part": "234"}
    assert (root / "w.txt").read_bytes() == b"ab23456789!"


@both
def test_copying_moving_deleting_and_folders(h):
    root = tree(h, {"src/a.txt": "a", "src/b.log": "b", "src/sub/c.txt": "c", "d1.txt": "1", "d2.txt": "2",
                    "split.bin": bytes(range(250)) * 10})
    p = lambda name: path_of(h, root / name)
    s = "/" if h.native else "\\"
    result, got = with_report(
        h, ["count", "files", "found", "same"],
        h.step("Copy File", value1=p("src") + s + "*.txt", options="Recursive", text=p("dst")),
        h.step("Move/Rename File", value1=p("dst/a.txt"), text="renamed.txt"),
        h.step("Delete File", value1=p("missing.txt") + ";" + p("d2.txt")),
        h.step("Split File", value1=p("split.bin"), value2="1,000"),
        h.step("Change File Size", value1=p("d1.txt"), value2="4", value3="z"),
        h.step("Create Folder", value1=p("made/one/two")),
        h.step("Copy Folder", value1=p("src"), text=p("copy")),
        h.step("Move/Rename Folder", value1=p("copy"), text=p("moved")),
        h.step("Delete Folder", value1=p("dst")),
        h.step("Count Files/Folders", text=p("src"), options="Folders", **out("count")),
        h.step("Count Files/Folders", text=p("src") + s + "*.txt", options="Recursive", **out("files")),
        h.step("Find File", value1="c.txt", value2=p("moved"), **out("found")),
        h.step("Compare Files", value1=p("src/sub/c.txt"), value2=p("moved/sub/c.txt"), **out("same")),
        h.step("Set Current Directory", value1=p("made")),
        h.step("Write/Create File", value1="here.txt", text="in made"),
        folder=root / "made",
    )
    assert got == {"count": "1", "files": "2", "found": p("moved/sub/c.txt"), "same": "1"}, result.log
    assert not (root / "dst").exists()
    assert not (root / "d2.txt").exists()
    assert (root / "d1.txt").read_bytes() == b"1zzz"
    assert [len((root / f"split.bin.{n:03d}").read_bytes()) for n in (1, 2, 3)] == [1000, 1000, 500]
    assert b"".join((root / f"split.bin.{n:03d}").read_bytes() for n in (1, 2, 3)) == bytes(range(250)) * 10
    assert (root / "moved/sub/c.txt").read_text() == "c" and not (root / "copy").exists()
    assert (root / "made/here.txt").read_text() == "in made"
    assert (root / "made/one/two").is_dir()


@both
def test_crc_comparison_counts_and_search_agree_with_other_tools(h):
    rng = random.Random(16)
    data = bytes(rng.choice(b"ab\r\n\0xyz") for _ in range(300000))
    other = bytearray(data)
    other[277777] ^= 1
    root = tree(h, {"data.bin": data, "same.bin": data, "other.bin": bytes(other)})
    p = lambda name: path_of(h, root / name)
    needle = data[280000:280007]
    _, got = with_report(
        h, ["crc", "same", "differ", "lines", "at"],
        h.step("Get File Info", value1=p("data.bin"), options="CRC", **out("crc")),
        h.step("Compare Files", value1=p("data.bin"), value2=p("same.bin"), **out("same")),
        h.step("Compare Files", value1=p("data.bin"), value2=p("other.bin"), **out("differ")),
        h.step("Count File Lines", value1=p("data.bin"), **out("lines")),
        h.step("Search in File", value1=p("data.bin"),
               value2="".join(f"{{\\{b:02X}}}" for b in needle), **out("at")),
    )
    assert int(got["crc"]) == zlib.crc32(data)
    cmp_same = subprocess.run(["cmp", "-s", root / "data.bin", root / "same.bin"]).returncode == 0
    cmp_differ = subprocess.run(["cmp", "-s", root / "data.bin", root / "other.bin"]).returncode == 0
    assert (got["same"], got["differ"]) == (str(int(cmp_same)), str(int(cmp_differ)))
    breaks = data.count(b"\n") + data.count(b"\r") - data.count(b"\r\n")
    assert int(got["lines"]) == breaks + 1
    assert int(got["at"]) == data.find(needle)


@both
def test_bad_input_gives_clear_errors_and_harms_nothing(h):
    root = tree(h, {"keep.txt": "keep", "small.bin": "12345"})
    p = lambda name: path_of(h, root / name)
    roots = ["/"] if h.native else ["C:\\", "C:", "\\\\server\\share", "C:\\windows\\.."]
    steps = [h.step("Delete Folder", **failing(value1=r)) for r in roots]
    # A step field holds at most 259 characters: longer paths come from variables.
    steps += [
        h.step("Set Variable", text=p("x" * 300), **out("long")),
        h.step("Set Variable", text=p("y" * 5000), **out("longer")),
        h.step("Write/Create File", **failing(value1="%long", text="x")),
        h.step("Create Folder", **failing(value1="%longer")),
        h.step("Read File", **failing(value1=p("small.bin"), value2="10")),
        h.step("Split File", **failing(value1=p("small.bin"), value2="0")),
        h.step("Change File Size", **failing(value1=p("keep.txt"), value2="-4")),
        h.step("Write/Create File", **failing(value1=p("keep.txt"), value2="-7", text="x")),
    ]
    result = h.zelko(h.script(*steps))
    log = result.log
    for r in roots:
        assert f"Error:  Unable to delete the root folder '{r}'!" in log, log
    assert log.count("The path is too long (") == 2, log
    assert f"The start offset 10 is at or past the end of '{p('small.bin')}' (5 bytes)" in log
    assert "The piece size 0 is not a size" in log
    assert "The size -4 is negative" in log
    assert "The position -7 is not a place in a file" in log
    assert (root / "keep.txt").read_text() == "keep"
    assert sorted(x.name for x in root.iterdir()) == ["keep.txt", "small.bin"]


@both
def test_embedded_files_travel_in_a_packed_script(h):
    data = bytes(random.Random(5).randrange(256) for _ in range(70000))
    source = h.tmp / "payload.dat"
    source.write_bytes(data)
    result = h.zelko(h.script(
        h.step("Copy File", value1="payload.dat", text="copied.dat", embedded_ID_1="5"),
        h.step("Read File", value1="payload.dat", value2="0", value3="4", embedded_ID_1="5", **out("head")),
        h.step("Write/Create File", value1="head.txt", text="%head"),
        h.step("Read File", **failing(value1="other.dat", embedded_ID_1="6")),
    ), packed=True, embed={5: source}, ini="[Zelko]\r\nLogLevel=2\r\n")
    assert (result.dir / "copied.dat").read_bytes() == data, result.log
    head = data[:4].replace(b"\0", b"{\\00}")
    assert (result.dir / "head.txt").read_bytes() == head
    assert "Unable to extract embedded package file [6]" in result.log
    extracted = [line.split("--> '")[1].rstrip("'") for line in result.log.splitlines()
                 if line.startswith("    Extracted embedded package file from")]
    assert len(extracted) == 2, result.log
    assert all(name.endswith(".TMP_payload.dat") for name in extracted)
    for name in extracted:
        unix = name if h.native else h.run(["winepath", "-u", name], wine=True).stdout.strip()
        assert not Path(unix).exists(), unix


@native_only
def test_what_needs_windows_fails_clearly(h):
    target = h.tmp / "t.txt"
    target.write_text("x")
    result = h.zelko(h.script(
        h.step("Create Shortcut", **failing(value1=str(target), value2=str(h.tmp / "link"))),
        h.step("Map Drive", **failing(text="H:", value1="//server/share")),
        h.step("Map Drive Prompt", **failing()),
        h.step("Set File Association", **failing(value1=str(target), value2="zkt", text="Zelko Test")),
        h.step("Get File Info", **failing(value1=str(target), options="Version")),
    ))
    for what in ("Shortcuts are", "Network drive mapping is", "Network drive mapping is",
                 "File associations are", "Version resources are"):
        assert f"Error:  {what} not available on this platform" in result.log, result.log


def read_lnk(data):
    """The parts of a shell link file that a shortcut sets: target, description, working folder,
    arguments and show command."""
    flags = struct.unpack_from("<I", data, 0x14)[0]
    show = struct.unpack_from("<I", data, 0x3C)[0]
    at = 0x4C
    if flags & 0x1:  # an item list of the target
        at += 2 + struct.unpack_from("<H", data, at)[0]
    target = None
    if flags & 0x2:  # link info: the target's local path
        size, header = struct.unpack_from("<II", data, at)
        base = struct.unpack_from("<I", data, at + 16)[0]
        target = data[at + base:data.index(b"\0", at + base)].decode("latin-1")
        at += size
    strings = {}
    wide = bool(flags & 0x80)
    for bit, name in ((0x4, "description"), (0x8, "relative"), (0x10, "folder"), (0x20, "arguments"),
                      (0x40, "icon")):
        if flags & bit:
            count = struct.unpack_from("<H", data, at)[0]
            at += 2
            raw = data[at:at + count * (2 if wide else 1)]
            # Some shell versions count the terminating zero as part of the string.
            strings[name] = raw.decode("utf-16-le" if wide else "latin-1").rstrip("\0")
            at += len(raw)
    return target, strings, show


@wine_only
def test_windows_shell_actions(h):
    root = tree(h, {"target.txt": "t", "doc.zkt": "d"})
    runner = win_path(h.build_win32 / "zelko.exe")
    link = win_path(root / "my link")
    result, got = with_report(
        h, ["version", "short", "described", "assoc", "type"],
        h.step("Create Shortcut", value1=win_path(root / "target.txt"), value2=link, value3="A description",
               value4="C:\\windows", value5="--flag 1", value6="Maximized"),
        h.step("Set File Association", value1=runner, value2="zkt", text="Zelko Test"),
        h.step("Get File Info", value1=runner, options="Version", **out("version")),
        h.step("Get File Info", value1=runner, options="Short Version", **out("short")),
        h.step("Get File Info", value1=runner, options="FileDescription", **out("described")),
        h.step("Get File Info", value1=win_path(root / "doc.zkt"), options="Assoc", **out("assoc")),
        h.step("Get File Info", value1="C:\\windows", options="Drive Type", **out("type")),
        h.step("Map Drive", **failing(text="Q:", value1="\\\\nosuchserver\\share")),
        h.step("Map Drive Prompt", **failing()),
    )
    assert got == {"version": "1.0.0.0", "short": "1.0", "described": "Zelko script runner", "assoc": runner,
                   "type": "Fixed"}, result.log
    target, strings, show = read_lnk((root / "my link.lnk").read_bytes())
    assert target.lower().endswith("target.txt"), target
    assert strings["description"] == "A description"
    assert strings["folder"] == "C:\\windows"
    assert strings["arguments"] == "--flag 1"
    assert show == 3  # maximised
    assert h.reg_query("HKCR\\.zkt\\") == ("REG_SZ", "Zelko Test File")
    assert h.reg_query("HKCR\\Zelko Test File\\shell\\Open\\command\\") == ("REG_SZ", f'"{runner}" "%1"')
    assert h.reg_query("HKCR\\Zelko Test File\\DefaultIcon\\") == ("REG_SZ", f'"{runner}",0')
    assert 'The share name "\\\\nosuchserver\\share" could not be found' in result.log
    assert "Error:  Unable to show map prompt" in result.log


@wine_only
def test_a_file_locked_by_another_program(h):
    root = tree(h, {"locked.txt": "precious"})
    locked = root / "locked.txt"
    holder = h.start_app("lockfile", win_path(locked), "60")
    marker = root / "locked.txt.locked"
    deadline = time.monotonic() + 30
    while not marker.exists():
        assert holder.proc.poll() is None and time.monotonic() < deadline, "the file was not locked"
        time.sleep(0.05)
    p = win_path(locked)
    result = h.zelko(h.script(
        h.step("Write/Create File", **failing(value1=p, text="x")),
        h.step("Write/Create File", **failing(value1=p, options="Erase", text="x")),
        h.step("Read File", **failing(value1=p)),
        h.step("Copy File", **failing(value1=p, text=win_path(root / "copy.txt"))),
        h.step("Delete File", **failing(value1=p)),
    ))
    holder.kill()
    assert result.log.count("Error:  ") == 5, result.log
    assert f"Unable to write/create '{p}'" in result.log
    assert f"Unable to read '{p}'" in result.log
    assert locked.read_text() == "precious"
    assert not (root / "copy.txt").exists()
