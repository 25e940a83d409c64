"""Every example in the documentation runs: each ```zks block of docs/**/*.md and README.md is
wrapped into a script and run by the runner, which must end with exit code 0 and no failed run.

The words after "zks" say where a block runs: "native", "wine" or "both"; "norun" blocks only
show syntax. The action index in docs/actions/index.md is the one the build made from the
catalogue.
"""

import re

from harness import ROOT, BUILD_NATIVE, both, native_only, wine_only

FENCE = re.compile(r"^```zks([^\n]*)\n(.*?)^```", re.M | re.S)
MARKS = {"native": native_only, "wine": wine_only, "both": both}


def examples():
    """(name, where, steps) of every example block."""
    found = []
    pages = sorted((ROOT / "docs").rglob("*.md")) + [ROOT / "README.md"]
    for page in pages:
        text = page.read_text(encoding="utf-8")
        for n, m in enumerate(FENCE.finditer(text), 1):
            words = m.group(1).split()
            where = words[0] if words else "both"
            if where == "norun":
                continue
            line = text.count("\n", 0, m.start()) + 1
            rel = page.relative_to(ROOT).as_posix()
            found.append((f"{rel}:{line}", where, m.group(2)))
    return found


def _make(name, steps):
    def test(h):
        # The harness writes the script in the ANSI code page, as users' scripts are.
        script = "<Zelko>\r\n" + steps.replace("\r\n", "\n").replace("\n", "\r\n") + "</Zelko>\r\n"
        try:
            r = h.zelko(script, "-L", timeout=60)
        finally:
            # Examples keep variables and settings as users' scripts do; the Wine prefix is
            # shared by the whole run, so what they keep must not reach the next test.
            h.reg_delete("HKCU\\Software\\Zelko\\UserVariables", key=True)
            h.reg_delete("HKCU\\Software\\Zelko\\LogLevel")
        assert r.code == 0, f"{name}: exit code {r.code}\n{r.new_log}"
        assert "RUN FAILED" not in r.new_log, f"{name}:\n{r.new_log}"
    return test


for _i, (_name, _where, _steps) in enumerate(examples()):
    _fn = _make(_name, _steps)
    _slug = re.sub(r"[^a-z0-9]+", "_", _name.lower()).strip("_")
    _fn.__name__ = f"test_example_{_slug}"
    _fn.__qualname__ = _fn.__name__
    _fn.__module__ = __name__
    MARKS.get(_where, both)(_fn)
    globals()[_fn.__name__] = _fn


@native_only
def test_the_index_and_the_schema_are_the_ones_the_build_made(h):
    for made_name, kept in (("index.md", ROOT / "docs" / "actions" / "index.md"),
                            ("zelko.xsd", ROOT / "docs" / "editor" / "zelko.xsd")):
        made = BUILD_NATIVE / "reference" / made_name
        assert made.exists(), f"{made} is missing: build the native preset"
        assert kept.exists() and kept.read_bytes() == made.read_bytes(), (
            f"{kept.relative_to(ROOT)} differs from the one the build made; copy {made} over it")


@native_only
def test_the_examples_follow_the_schema(h):
    schema = ROOT / "docs" / "editor" / "zelko.xsd"
    for example in sorted((ROOT / "examples").glob("*.zks")):
        r = h.run(["xmllint", "--noout", "--schema", schema, example])
        assert r.returncode == 0, f"{example.name}: {r.stderr}"
