"""Registry and INI actions end to end, natively (the program's own store) and under Wine
(checked with Wine's own reg tool); INI files checked with Python's configparser."""

import configparser

from harness import both, win_path, wine_only

BASE = "HKCU\\Software\\ZelkoE2E"
LONG_BASE = "HKEY_CURRENT_USER\\Software\\ZelkoE2E"
SEP = "|~|"


def out(name):
    return {"output": "Variable", "output_target": name}


def failing(**fields):
    return {**fields, "onfail": "Variable", "onfail_target": "", "onfail_log": 1}


def with_report(h, names, *steps):
    report = h.step("Write/Create File", value1="report.txt", options="Erase",
                    text=SEP.join(f"%{name}" for name in names))
    result = h.zelko(h.script(*steps, report))
    report_file = result.dir / "report.txt"
    assert report_file.exists(), result.log
    return result, dict(zip(names, report_file.read_bytes().decode("latin-1").split(SEP)))


@both
def test_registry_values_keys_and_the_condition_and_loop_that_share_them(h):
    h.reg_set(f"{BASE}\\Keep\\sentinel", "REG_SZ", "still here")
    result, got = with_report(
        h, ["neg", "text", "empty", "multi", "all", "seen", "names"],
        h.step("Write Registry", value1=f"{LONG_BASE}\\Src\\neg", text="-12"),
        h.step("Write Registry", value1=f"{LONG_BASE}\\Src\\text", text="12a"),
        h.step("Write Registry", value1=f"{LONG_BASE}\\Src\\empty", text=""),
        h.step("Write Registry", value1=f"{LONG_BASE}\\Src\\Sub\\multi", text="one{\\r\\n}two",
               options="REG_MULTI_SZ"),
        h.step("Write Registry", value1=f"{LONG_BASE}\\Src\\all", text="4294967295", options="REG_DWORD"),
        h.step("Read Registry", value1=f"{LONG_BASE}\\Src\\neg", **out("neg")),
        h.step("Read Registry", value1=f"{LONG_BASE}\\Src\\text", **out("text")),
        h.step("Read Registry", value1=f"{LONG_BASE}\\Src\\empty", **out("empty")),
        h.step("Read Registry", value1=f"{LONG_BASE}\\Src\\Sub\\multi", **out("multi")),
        h.step("Read Registry", value1=f"{LONG_BASE}\\Src\\all", **out("all")),
        h.step("Copy Registry", value1=f"{LONG_BASE}\\Src", text=f"{LONG_BASE}\\Copy"),
        h.step("Delete Registry", value1=f"{LONG_BASE}\\Src"),
        h.step("Set Variable", text="no", **out("seen")),
        h.step("IF Registry Key Exists", text=f"{LONG_BASE}\\Copy\\Sub\\"),
        h.step("Set Variable", text="yes", **out("seen")),
        h.step("END IF"),
        h.step("Set Variable", text="", **out("names")),
        h.step("Start Registry Loop", text=f"{LONG_BASE}\\Copy", **out("item")),
        h.step("Set Variable", text="%names%item,", **out("names")),
        h.step("NEXT LOOP"),
        *[h.step("Delete Registry", **failing(value1=root))
          for root in ("HKEY_CURRENT_USER\\", "HKCU", "HKEY_LOCAL_MACHINE", "\\Software")],
    )
    assert got["neg"] == "-12" and got["text"] == "12a" and got["empty"] == "0", result.log
    assert got["multi"] == "one\r\ntwo" and got["all"] == "-1"
    assert got["seen"] == "yes"
    assert got["names"] == "Sub,", result.log
    assert h.reg_query(f"{BASE}\\Copy\\neg") == ("REG_DWORD", (-12) & 0xFFFFFFFF)
    assert h.reg_query(f"{BASE}\\Copy\\text") == ("REG_SZ", "12a")
    assert h.reg_query(f"{BASE}\\Copy\\Sub\\multi") == ("REG_MULTI_SZ", ["one", "two"])
    assert h.reg_query(f"{BASE}\\Src\\neg") is None
    assert result.log.count("Error:  Unable to delete registry root key!") == 4, result.log
    assert h.reg_query(f"{BASE}\\Keep\\sentinel") == ("REG_SZ", "still here")


@wine_only
def test_what_the_actions_write_is_what_wine_reg_reads(h):
    h.zelko(h.script(
        h.step("Write Registry", value1=f"{LONG_BASE}\\Wine\\number", text="77"),
        h.step("Write Registry", value1=f"{LONG_BASE}\\Wine\\path", text="%%SystemRoot%%\\x",
               options="REG_EXPAND_SZ"),
        h.step("Write Registry", value1=f"{LONG_BASE}\\Wine\\raw", text="AB{\\01}", options="REG_BINARY"),
    ))
    listed = h.run(["reg", "query", f"{BASE}\\Wine"], wine=True).stdout
    lines = {line.split()[0]: line.split()[1:] for line in listed.splitlines() if line.startswith("    ")}
    assert lines["number"] == ["REG_DWORD", "0x4d"], listed
    assert lines["path"] == ["REG_EXPAND_SZ", "%SystemRoot%\\x"], listed
    assert lines["raw"] == ["REG_BINARY", "414201"], listed


@both
def test_ini_data_as_configparser_reads_it(h):
    ini = h.tmp / "settings.ini"
    ini.write_bytes(b"; kept\r\n[Old]\r\nkeep=1\r\n")
    name = str(ini) if h.native else win_path(ini)
    result, got = with_report(
        h, ["color", "missing"],
        h.step("Write INI Data", value1=name, value2="[Main]", value3="Color", text="blue"),
        h.step("Write INI Data", value1=name, value2="Main", value3="Size", text="10"),
        h.step("Write INI Data", value1=name, value2="Gone", value3="k", text="v"),
        h.step("Read INI Data", value1=name, value2="main", value3="color", **out("color")),
        h.step("Delete INI Data", value1=name, value2="Main", value3="Size", options="Key"),
        h.step("Delete INI Data", value1=name, value2="Gone", options="Section"),
        h.step("Read INI Data", **failing(value1=name, value2="Main", value3="Size", **out("missing"))),
        h.step("Delete INI Data", **failing(value1=name, value2="Old", value3="keep")),
    )
    assert got == {"color": "blue", "missing": ""}, result.log
    parser = configparser.ConfigParser()
    parser.optionxform = str
    parser.read_string(ini.read_bytes().decode("latin-1"))
    assert {s: dict(parser[s]) for s in parser.sections()} == {"Old": {"keep": "1"}, "Main": {"Color": "blue"}}
    assert result.log.count("Error:  ") == 2, result.log


@both
def test_ini_files_with_a_long_line_and_binary_bytes(h):
    ini = h.tmp / "odd.ini"
    ini.write_bytes(b"[S]\r\nlong=" + b"v" * (1 << 20) + b"\r\nbin=a\x01\x7f\xffb\r\nafter=ok\r\n")
    name = str(ini) if h.native else win_path(ini)
    result, got = with_report(
        h, ["size", "bin", "after"],
        h.step("Read INI Data", value1=name, value2="S", value3="long", **out("long")),
        h.step("Get Length", text="%long", **out("size")),
        h.step("Read INI Data", value1=name, value2="S", value3="bin", **out("bin")),
        h.step("Read INI Data", value1=name, value2="S", value3="after", **out("after")),
    )
    assert got == {"size": "1048575", "bin": "a\x01\x7f\xffb", "after": "ok"}, result.log
