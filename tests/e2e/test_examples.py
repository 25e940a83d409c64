"""The scripts of examples/ do their work end to end, as a user would run them: with their
inputs given on the command line as "%name=value" words, and their results checked by this
test with its own reading of the inputs."""

from decimal import Decimal

from harness import ROOT, both, win_path, wine_only

EXAMPLES = ROOT / "examples"
VARS_KEY = "HKCU\\Software\\Zelko\\UserVariables"


def path_arg(h, path):
    return str(path) if h.native else win_path(path)


def forget_variables(h):
    """The examples keep variables as users' scripts do; under Wine the prefix is shared."""
    h.reg_delete(VARS_KEY, key=True)


@both
def test_hello(h):
    r = h.zelko(EXAMPLES / "hello.zks")
    forget_variables(h)
    assert r.code == 0, r.new_log
    assert "Hello from Zelko: the example script ran to its end." in r.new_log


@both
def test_folder_report_counts_the_lines_of_each_text_file(h):
    folder = h.tmp / "data"
    folder.mkdir()
    contents = {"a.txt": b"one\r\ntwo\r\n", "b.txt": b"x", "c.txt": b"", "note.doc": b"1\n2\n3\n",
                "d.txt": b"mac\rlines\rhere"}
    for name, data in contents.items():
        (folder / name).write_bytes(data)
    report = h.tmp / "report.txt"
    r = h.zelko(EXAMPLES / "folder_report.zks", f"%folder={path_arg(h, folder)}",
                f"%report={path_arg(h, report)}")
    forget_variables(h)
    assert r.code == 0, r.new_log

    def lines(data):  # every CR LF, lone CR and lone LF breaks a line; an empty file has none
        return 0 if not data else data.replace(b"\r\n", b"\n").replace(b"\r", b"\n").count(b"\n") + 1

    expected = "".join(f"{name}: {lines(data)}\r\n" for name, data in sorted(contents.items())
                       if name.endswith(".txt"))
    assert report.read_bytes().decode() == expected


@both
def test_csv_total_adds_up_the_column(h):
    rows = [("region", "item", "amount"), ("north", "pens", "10.50"), ("south", "ink", "4"),
            ("west", "paper", "7.25"), ("east", "clips", "-1.5")]
    csv = h.tmp / "sales.csv"
    csv.write_bytes("".join(",".join(row) + "\r\n" for row in rows).encode())
    result = h.tmp / "total.txt"
    r = h.zelko(EXAMPLES / "csv_total.zks", f"%csv={path_arg(h, csv)}", "%column=3",
                f"%result={path_arg(h, result)}")
    forget_variables(h)
    assert r.code == 0, r.new_log
    assert Decimal(result.read_text()) == sum(Decimal(row[2]) for row in rows[1:])


@both
def test_counter_grows_by_one_each_run(h):
    forget_variables(h)
    try:
        for expected in ("1", "2", "3"):
            r = h.zelko(EXAMPLES / "counter.zks")
            assert r.code == 0, r.new_log
            assert (r.dir / "runs.txt").read_text() == expected
            assert f"This script has run {expected} time(s)." in r.new_log
    finally:
        forget_variables(h)


@wine_only
def test_ask_and_branch_takes_the_branch_of_the_answer(h):
    for button, code, line in (("&Yes", 0, "The report goes out."),
                               ("&No", 5, "The report waits for another day.")):
        running = h.zelko(EXAMPLES / "ask_and_branch.zks", wait=False)
        answered, text = h.answer_box("Report", button).wait()
        r = running.wait()
        forget_variables(h)
        assert answered == 0 and text == "Is the report ready to send?"
        assert r.code == code, r.new_log
        assert line in r.new_log
