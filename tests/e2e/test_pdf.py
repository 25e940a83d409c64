"""PDF documents end to end: files written by "Create Adobe PDF" and by the "PDF" output
destination, checked by qpdf, read back by pdftotext and described by pdfinfo, on both builds;
and what bad fields give."""

import json
import subprocess

from harness import both

VARS_KEY = "HKCU\\Software\\Zelko\\UserVariables"


def run(cmd):
    done = subprocess.run([str(c) for c in cmd], capture_output=True, timeout=120)
    return done.returncode, done.stdout.decode("utf-8", "replace"), done.stderr.decode("utf-8", "replace")


def assert_clean(path):
    """qpdf finds nothing to report: every object where the cross-reference table says."""
    code, out, err = run(["qpdf", "--check", path])
    assert code == 0 and "WARNING" not in out + err and "No syntax or stream encoding errors" in out, out + err


def text_of(path):
    code, out, err = run(["pdftotext", "-layout", path, "-"])
    assert code == 0, err
    return out


def info_of(path):
    code, out, err = run(["pdfinfo", path])
    assert code == 0, err
    info = {}
    for line in out.splitlines():
        key, _, value = line.partition(":")
        info[key.strip()] = value.strip()
    return info


def counted(h, action, **fields):
    """A step whose failure is counted in %fails and reported in the log, the run going on."""
    return h.step(action, onfail="Increment Variable", onfail_target="%fails", **fields)


NL = "{\\0D}{\\0A}"
LINES = ["First line (a) \\ back", "Größe 10 €", "end of page one {PAGE}", "second page"]


@both
def test_create_adobe_pdf_reads_back_as_written(h):
    r = h.zelko(h.script(
        h.step("Set Variable", text="Ann Author", output="Variable", output_target="who"),
        h.step("Create Adobe PDF", value1="doc.pdf", text=NL.join(LINES), value2="Courier New", value3="11",
               value8="Quarterly (draft)", data="%who", options="Contents,PageNum,LineNum"),
    ), "-L", timeout=60)
    assert r.code == 0 and "RUN FAILED" not in r.new_log, r.new_log
    path = r.dir / "doc.pdf"
    assert_clean(path)
    pages = text_of(path).split("\f")
    # The layout may widen the blanks between words; the words are as written.
    first = [" ".join(line.split()) for line in pages[0].splitlines() if line.strip()]
    second = [" ".join(line.split()) for line in pages[1].splitlines() if line.strip()]
    assert first == ["1: First line (a) \\ back", "2: Größe 10 €", "3: end of page one", "Page 1 of 2"], first
    assert second == ["4: second page", "Page 2 of 2"], second
    info = info_of(path)
    assert info["Title"] == "Quarterly (draft)"
    assert info["Subject"] == "Quarterly (draft)"
    assert info["Author"] == "Ann Author"
    assert info["Producer"] == info["Creator"] and info["Producer"].startswith("Zelko Studio® ")
    assert info["Pages"] == "2"
    assert info["Page size"].startswith("612 x 792")
    code, out, err = run(["qpdf", "--json", "--json-key=outlines", path])
    assert code == 0, err
    titles = [o["title"] for o in json.loads(out)["outlines"]]
    assert titles == ['Page 1 - "First line (a) \\ back"', 'Page 2 - "second page"'], titles
    code, out, _ = run(["pdffonts", path])
    assert "Courier" in out


@both
def test_pdf_destination_and_bad_fields(h):
    run_dir = h.tmp / "run"
    run_dir.mkdir(exist_ok=True)
    (run_dir / "kept.pdf").write_bytes(b"an older file")
    r = h.zelko(h.script(
        h.step("Set Variable", text="alpha{\\r\\n}beta", output="PDF", output_target="out.pdf"),
        # Fields that have defaults or limits give a good file ...
        h.step("Create Adobe PDF", value1="size0.pdf", text="x", value3="0"),
        h.step("Create Adobe PDF", value1="minus.pdf", text="x", value3="-5"),
        h.step("Create Adobe PDF", value1="zero.pdf", text="x", value6="0", value7="0"),
        h.step("Create Adobe PDF", value1="huge.pdf", text="x", value6="1000", value7="1000"),
        h.step("Create Adobe PDF", value1="breaks.pdf", text="{PAGE}{PAGE}", options="PageNum"),
        h.step("Create Adobe PDF", value1="zeros.pdf", text="a{\\00}b"),
        # ... others a clear error, and no file in place of a good one.
        counted(h, "Create Adobe PDF", value1="kept.pdf", text="x", value3="10000"),
        counted(h, "Create Adobe PDF", value1="kept.pdf", text="x", value4="5"),
        counted(h, "Create Adobe PDF", value1="no such folder/x/a.pdf", text="x"),
        counted(h, "Create Adobe PDF", value1="kept.pdf"),
    ), "-L", timeout=60)
    for name in ("out", "size0", "minus", "zero", "huge", "breaks", "zeros"):
        assert_clean(r.dir / f"{name}.pdf")
    assert [line.strip() for line in text_of(r.dir / "out.pdf").splitlines() if line.strip()] == \
        ["alpha", "beta", "Page 1 of 1"]
    assert info_of(r.dir / "out.pdf")["Page size"].startswith("612 x 792")
    assert info_of(r.dir / "zero.pdf")["Page size"].startswith("612 x 792")
    assert info_of(r.dir / "huge.pdf")["Page size"].startswith("51840 x 51840")
    assert info_of(r.dir / "breaks.pdf")["Pages"] == "3"
    assert text_of(r.dir / "zeros.pdf").split("\f")[0].strip() == "ab"
    errors = [line for line in r.new_log.splitlines() if line.startswith("Error:  ")]
    assert errors[:2] == [
        "Error:  A font size of 10000 points does not fit a PDF page of 8.5 x 11 inches",
        "Error:  The side margins of 5 inches leave no room for text on a page 8.5 inches wide",
    ], r.new_log
    assert errors[2].startswith('Error:  Cannot create the PDF file "no such folder'), errors[2]
    assert errors[3:] == ["Error:  No text/data provided"]
    assert (r.dir / "kept.pdf").read_bytes() == b"an older file"
