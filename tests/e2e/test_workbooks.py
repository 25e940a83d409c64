"""Workbooks end to end: files written by "Create Workbook" and by the "Excel" output
destination, read back by Python's xlrd and by LibreOffice; "Get Cell" reading files that
spreadsheet programs wrote; and, under Wine, every workbook action driving a spreadsheet
program's automation server (tests/apps/sheetserver, registered in the test's prefix under the
program's class name), whose record of calls is checked."""

import csv
import json
import math
import subprocess
import time

from harness import APPS, ROOT, both, native_only, wine_only

FIXTURES = ROOT / "tests" / "fixtures" / "sheet"
VARS_KEY = "HKCU\\Software\\Zelko\\UserVariables"
SYSTEM_PYTHON = "/usr/bin/python3"  # Debian's, which has xlrd

TAB, CRLF = "{\\09}", "{\\0D}{\\0A}"


def variable(h, name):
    found = h.reg_query(f"{VARS_KEY}\\{name}")
    return None if found is None else found[1]


def counted(h, action, **fields):
    """A step whose failure is counted in %fails and reported in the log, the run going on."""
    return h.step(action, onfail="Increment Variable", onfail_target="%fails", **fields)


def xlrd_cells(path):
    """{ref: (kind, value, number format)} of the first sheet, as xlrd reads it."""
    code = r"""
import json, sys, xlrd
book = xlrd.open_workbook(sys.argv[1], formatting_info=True, encoding_override="cp1252")
sheet = book.sheet_by_index(0)
kinds = {xlrd.XL_CELL_TEXT: "text", xlrd.XL_CELL_NUMBER: "number", xlrd.XL_CELL_DATE: "number"}
out = {}
for r in range(sheet.nrows):
    for c in range(sheet.ncols):
        cell = sheet.cell(r, c)
        if cell.ctype in kinds:
            fmt = book.format_map[book.xf_list[cell.xf_index].format_key].format_str
            out[xlrd.cellname(r, c)] = [kinds[cell.ctype], cell.value, fmt]
print(json.dumps(out))
"""
    done = subprocess.run([SYSTEM_PYTHON, "-c", code, str(path)], capture_output=True, text=True, timeout=60)
    assert done.returncode == 0, done.stderr
    return {ref: tuple(v) for ref, v in json.loads(done.stdout).items()}


CURRENCY = '"$"#,##0.00_);[Red]\\("$"#,##0.00\\)'
DATE = "d\\-mmm\\-yy"

# The table of "Create Workbook": cells with attributes, numbers, a date and a formula.
TABLE = (f"Item{TAB}Price align=right font-style=bold{TAB}Date{TAB}Total{CRLF}"
         f"Bolts{TAB}$1,234.50{TAB}12/25/2009{TAB}=B2*2{CRLF}"
         f"Größe 10 €{TAB}2.5 bgcolor=yellow{TAB}42{TAB}note color=red")
# What xlrd reads from it, and what LibreOffice shows.
EXPECTED = {
    "A1": ("text", "Item", "General", "Item"),
    "B1": ("text", "Price", "General", "Price"),
    "D1": ("text", "Total", "General", "Total"),
    "A2": ("text", "Bolts", "General", "Bolts"),
    "B2": ("number", 1234.5, CURRENCY, "$1,234.50"),
    "C2": ("number", 40172.0, DATE, "25-Dec-09"),
    "A3": ("text", "Größe 10 €", "General", "Größe 10 €"),
    "B3": ("number", 2.5, "0.00", "2.50"),
    "C3": ("number", 42.0, "General", "42"),
    "D3": ("text", "note", "General", "note"),
}


@both
def test_workbooks_written_by_steps_read_back_in_other_programs(h):
    r = h.zelko(h.script(
        h.step("Create Workbook", value1="table.xls", text=TABLE),
        h.step("Set Variable", text="name{\\t}count{\\r\\n}bolts{\\t}12",
               output="Excel", output_target="output.xls"),
        h.step("Get Cell", value1="table.xls", value2="B2", output="Variable", output_target="price"),
        h.step("Get Cell", value1="table.xls", value2="a3", output="Variable", output_target="name"),
    ), "-L", timeout=60)
    assert r.code == 0 and "RUN FAILED" not in r.new_log, r.new_log
    cells = xlrd_cells(r.dir / "table.xls")
    for ref, (kind, value, fmt, _shown) in EXPECTED.items():
        assert cells.get(ref) == (kind, value, fmt), ref
    assert xlrd_cells(r.dir / "output.xls") == {
        "A1": ("text", "name", "General"), "B1": ("text", "count", "General"),
        "A2": ("text", "bolts", "General"), "B2": ("number", 12.0, "General")}
    # Without a spreadsheet program the cells come from the file, and the log says so.
    assert variable(h, "price") == "1234.5"
    assert variable(h, "name") == "Größe 10 €"
    assert '    Failure using Excel Automation: "Excel Error: Automation initialization error"' in r.new_log
    assert "    Attempting to read raw native XLS data for Sheet1!B2..." in r.new_log

    if not h.native:
        return  # LibreOffice takes long to start: the native run asks it, about the same table
    # LibreOffice shows the values through their formats, and works the formula out.
    work = h.tmp / "libreoffice"
    done = subprocess.run(["soffice", f"-env:UserInstallation=file://{work}/profile", "--headless",
                           "--convert-to", "csv:Text - txt - csv (StarCalc):44,34,76,1,,1033,false,true,true",
                           "--outdir", str(work), str(r.dir / "table.xls")],
                          capture_output=True, text=True, timeout=300)
    assert done.returncode == 0, done.stdout + done.stderr
    with open(work / "table.csv", encoding="utf-8", newline="") as f:
        shown = list(csv.reader(f))
    for ref, (_kind, _value, _fmt, text) in EXPECTED.items():
        row, column = int(ref[1:]) - 1, ord(ref[0]) - ord("A")
        assert shown[row][column].strip() == text, (ref, shown[row][column])
    assert shown[1][3] == "2469"  # =B2*2


@both
def test_get_cell_reads_files_other_programs_wrote_and_says_what_it_cannot(h):
    """The workbooks in tests/fixtures/sheet were written by LibreOffice and Gnumeric in the
    later editions; expected.tsv holds what xlrd reads from them."""
    wanted = []
    for line in (FIXTURES / "expected.tsv").read_text(encoding="ascii").splitlines()[1:]:
        name, sheet, cell, kind, value = line.split("\t")
        if sheet == "1" and kind in ("t", "n") and len(wanted) < 12 and name.startswith(("lo_", "gnumeric_")):
            wanted.append((name, cell, kind, value))
    steps = []
    for i, (name, cell, _kind, _value) in enumerate(wanted):
        path = FIXTURES / name
        steps.append(h.step("Get Cell", value1=str(path) if h.native else "Z:" + str(path).replace("/", "\\"),
                            value2=cell, output="Variable", output_target=f"cell{i}"))
    (h.tmp / "run").mkdir(exist_ok=True)
    (h.tmp / "run" / "junk.xls").write_bytes(b"\x09\x08" + b"\xff" * 40)
    steps += [
        counted(h, "Get Cell", value1="junk.xls", value2="A1"),
        counted(h, "Get Cell", value1="missing.xls", value2="A1"),
        counted(h, "Get Cell", value1="junk.xls", value2="A1:B2"),
        counted(h, "Get Cell", value2="A1"),
    ]
    r = h.zelko(h.script(*steps), "-L", timeout=60)
    for i, (name, cell, kind, value) in enumerate(wanted):
        got = variable(h, f"cell{i}")
        if kind == "n":  # printed with 15 significant digits
            assert math.isclose(float(got), float(value), rel_tol=1e-14, abs_tol=1e-250), (name, cell, got)
        else:
            assert got == value, (name, cell, got)
    errors = [line for line in r.new_log.splitlines() if line.startswith("Error:  ")]
    assert len(errors) == 4, r.new_log
    assert errors[0].startswith("Error:  The workbook file is damaged") or \
        errors[0] == "Error:  The file is not a workbook file", errors[0]
    assert errors[1].startswith('Error:  Cannot read the workbook file "missing.xls"'), errors[1]
    assert errors[2] == "Error:  Excel Error: Automation initialization error"
    assert errors[3] == "Error:  No workbook name provided"
    assert variable(h, "fails") == "4"


def register_server(h, record):
    """Registers the test server in this test's prefix; its calls go to record."""
    done = h.run([APPS / "sheetserver.exe", "/regserver", "Z:" + str(record).replace("/", "\\")], wine=True)
    assert done.returncode == 0, done.stdout + done.stderr


def wait_for_end(record, timeout=20):
    """Waits until the server has ended (every object let go) and its record is complete."""
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        if "server ended" in calls(record):
            return
        time.sleep(0.1)
    raise AssertionError("the automation server did not end:\n" + "\n".join(calls(record)))


def calls(record):
    return record.read_text(encoding="cp1252").splitlines() if record.exists() else []


@wine_only
def test_workbook_actions_drive_the_spreadsheet_program(h):
    record = h.tmp / "calls.txt"
    register_server(h, record)
    book = h.tmp / "out" / "new folder" / "book.xls"
    name = "Z:" + str(book).replace("/", "\\")
    r = h.zelko(h.script(
        h.step("Open Workbook", value1=name, value2="Sheet2!B3"),
        h.step("Set Cell", value1=name, value2="Sheet2!A1", text="00123"),
        h.step("Set Cell", value1=name, value2="Sheet2!A2", text="1,234.5"),
        h.step("Set Cell", value1=name, value2="Sheet2!A3", text="12/25/2009"),
        h.step("Set Cell", value1=name, value2="Sheet2!A4", text="=A1*2"),
        h.step("Set Cell", value1=name, value2="Sheet2!A5", text="5-3"),
        h.step("Set Cell Format", value1=name, value2="Sheet2!A1", options="Bold", value3="1"),
        h.step("Set Cell Format", value1=name, value2="Sheet2!A1", options="Background", value3="RED"),
        h.step("Get Cell", value1=name, value2="Sheet2!A1:A2", value3=";", output="Variable", output_target="range"),
        h.step("Get Cell Format", value1=name, value2="Sheet2!A1", options="Bold", output="Variable", output_target="bold"),
        h.step("Get Cell Format", value1=name, value2="Sheet2!A1", options="Background", output="Variable",
               output_target="background"),
        h.step("Select Cell", value1=name, value2="Sheet2!C1"),
        h.step("Save Workbook", value1=name),
        h.step("Close Workbook", value1=name),
    ), "-L", timeout=90)
    assert r.code == 0 and "RUN FAILED" not in r.new_log, r.new_log
    assert variable(h, "range") == "123\r\n1234.5"
    assert variable(h, "bold") == "1"
    assert variable(h, "background") == "#FF0000"
    # The program saved the workbook under its name, making the folder first.
    saved = book.read_text(encoding="utf-8").splitlines()
    assert saved[0] == "SHEETSERVER 1"
    assert "Sheet2\t1\t1\t3\t123" in saved  # VT_I4
    assert "Sheet2\t2\t1\t5\t1234.5" in saved  # VT_R8
    assert "Sheet2\t3\t1\t7\t40172" in saved  # VT_DATE
    assert "Sheet2\t5\t1\t8\t5-3" in saved  # VT_BSTR
    wait_for_end(record)
    seen = [c for c in calls(record) if c not in ("server started", "Application created")]

    def cell_steps(cell, *rest):
        return ["Workbook(Book1) Activate method", "Workbook(Book1) Worksheets get BSTR:Sheet2",
                "Sheet(Sheet2) Activate method", f"Sheet(Sheet2) Range get BSTR:{cell}", *rest]

    assert seen == [
        "Application Visible put I4:1",
        "Application Workbooks get",
        "Workbooks Add method",  # no such file yet
        "Workbook(Book1) Activate method",
        *cell_steps("B3", "Range(B3) Select method"),
        *cell_steps("A1", "Range(A1) Value get", "Range(A1) Value put I4:123"),
        *cell_steps("A2", "Range(A2) Value get", "Range(A2) Value put R8:1234.5"),
        *cell_steps("A3", "Range(A3) Value get", "Range(A3) Value put DATE:40172"),
        *cell_steps("A4", "Range(A4) Value get", "Range(A4) Formula put BSTR:=A1*2"),
        *cell_steps("A5", "Range(A5) Value get", "Range(A5) Value put BSTR:5-3"),
        *cell_steps("A1", "Range(A1) Font get", "Font(A1) Bold put I4:1"),
        *cell_steps("A1", "Range(A1) Interior get", "Interior(A1) Color put I4:255"),
        *cell_steps("A1:A2", "Range(A1:A2) Value get"),
        *cell_steps("A1", "Range(A1) Font get", "Font(A1) Bold get"),
        *cell_steps("A1", "Range(A1) Interior get", "Interior(A1) Color get"),
        *cell_steps("C1", "Range(C1) Select method"),
        f"Workbook(Book1) SaveAs method BSTR:{name}",  # the file did not exist
        "Workbook(book.xls) Saved put I4:1",
        "Workbook(book.xls) Close method",
        "Application Workbooks get",
        "Workbooks Count get",
        "Application Quit method",  # no workbook left
        "server ended",  # every object let go
    ], "\n".join(seen)
    assert "WARNING!" not in r.new_log


@wine_only
def test_the_end_of_a_run_closes_hidden_workbooks_and_reopens_saved_ones(h):
    record = h.tmp / "calls.txt"
    register_server(h, record)
    book = h.tmp / "kept.xls"
    name = "Z:" + str(book).replace("/", "\\")
    # A workbook saved by the program, then opened again in a second run, hidden and left open.
    r = h.zelko(h.script(
        h.step("Open Workbook", value1=name, options="Hidden"),
        h.step("Set Cell", value1=name, value2="B2", text="kept value"),
        h.step("Close Workbook", value1=name, options="Save"),
    ), "-L", timeout=90)
    assert r.code == 0 and "RUN FAILED" not in r.new_log, r.new_log
    wait_for_end(record)
    record.unlink()
    r = h.zelko(h.script(
        h.step("Open Workbook", value1=name, options="Hidden"),
        h.step("Get Cell", value1=name, value2="B2", output="Variable", output_target="kept"),
        h.step("Set Cell", value1=name, value2="C3", text="7"),
    ), "-L", timeout=90)
    assert r.code == 0 and "RUN FAILED" not in r.new_log, r.new_log
    assert variable(h, "kept") == "kept value"
    assert ("WARNING!  Excel Workbook #1 was modified, but not saved (use \"Save Workbook\" action)\r\n"
            "WARNING!  Excel Workbook #1 was not closed (use \"Close Workbook\" action)\r\n"
            "WARNING!  Excel Workbook #1 was opened hidden, and is being closed automatically") in r.new_log
    wait_for_end(record)
    seen = calls(record)
    assert seen[:4] == ["server started", "Application created", "Application Workbooks get",
                        f"Workbooks Open method BSTR:{name}"], seen
    assert "Application Visible put I4:1" not in seen
    assert seen[-3:] == ["Workbook(kept.xls) Saved put I4:1", "Workbook(kept.xls) Close method",
                         "server ended"], seen


@both
def test_without_the_spreadsheet_program_the_workbook_actions_fail_clearly(h):
    if not h.native:
        # A class name whose class no program serves.
        h.reg_set("HKCR\\Excel.Application\\CLSID\\", "REG_SZ", "{5A1E0F3B-0000-4E8A-9B61-3D0C2F7A4E19}")
    expected = "Excel Error: Automation initialization error" if h.native else "Excel Error: Server error"
    r = h.zelko(h.script(
        counted(h, "Open Workbook", value1="book.xls"),
        counted(h, "Set Cell", value1="book.xls", value2="A1", text="1"),
        counted(h, "Create Workbook", value1="empty.xls"),
        h.step("Create Workbook", value1="book.xls", text="a,b"),
        h.step("Get Cell", value1="book.xls", value2="B1", output="Variable", output_target="b"),
    ), "-L", timeout=60)
    errors = [line for line in r.new_log.splitlines() if line.startswith("Error:  ")]
    assert errors == [f"Error:  {expected}"] * 3, r.new_log
    assert variable(h, "b") == "b"
    assert f'    Failure using Excel Automation: "{expected}"' in r.new_log
    assert not (r.dir / "empty.xls").exists()
