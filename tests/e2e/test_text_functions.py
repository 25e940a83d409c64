"""Text, date and number actions run in scripts; each step's result goes to a file."""

from harness import both, native_only


# (action, fields, the bytes the step saves)
CASES = [
    ("Get Length", dict(text="hello"), b"5"),
    ("Count Items", dict(text="banana", value1="a"), b"3"),
    ("Find", dict(text="banana", value1="n", value2="4"), b"5"),
    ("Get Sub String", dict(text='a,"b,c",d', value1=",", value2="2", options="Quote"), b'"b,c"'),
    ("Mid String", dict(text="abcdef", value1="3", value2="2"), b"bcd"),
    ("Chop", dict(text="a/b/c", value1="/", options="Before,Including"), b"b/c"),
    ("Insert", dict(text="abc", value1="10", value2="X"), b"abc      X"),
    ("Replace", dict(text="a.B.b", value1="b", value2="x"), b"a.x.x"),
    ("Sort", dict(text="b,a,,C", value1=",", options="Descending"), b"C,b,a"),
    ("Binary Data", dict(text="AB", options="Convert,HEX"), b"4142"),
    ("Encrypt Text", dict(text="~", value1="!", options="ASCII"), b"?"),
    ("Change Case", dict(text="the CAT sat on a mat", options="Title"), b"The Cat Sat On a Mat"),
    ("Trim", dict(text="xxabcxx", value1="x", value2="Front"), b"abcxx"),
    ("Pad Text", dict(text="7", value1="3", value2="0", options="Front"), b"007"),
    ("Contains", dict(text="2024", value1="0123456789", options="Only"), b"1"),
    ("Find Text", dict(text="path/to/File.txt", value1="file"), b"File.txt"),
    ("Left Text String", dict(text="abcdef", value1="2"), b"ab"),
    ("Right Text String", dict(text="abcdef", value1="2"), b"ef"),
    ("Format Number", dict(text="1234.5", value1="$#,##0.00"), b"$1,234.50"),
    ("Format Number", dict(text="42", value1="%05d"), b"00042"),
    ("Random Number", dict(text="7", value1="7"), b"7"),
    ("Number to Words", dict(text="1234.5"),
     b"One Thousand Two Hundred Thirty Four point Five"),
    ("Clock Ticks to Text", dict(text="90061000"), b"1 Day + 1:01:01"),
    ("Get Weekday", dict(text="5/17/2024"), b"Friday"),
    ("Date Add", dict(text="1/31/2024", value2="Months", value3="1"), b"2/29/2024"),
    ("Date Difference", dict(text="1/1/2024", value1="3/1/2024", value2="days"), b"60"),
    ("Time Add", dict(text="11:30 PM", value2="minutes", value3="45"), b"12:15 AM"),
    ("Time Difference", dict(text="9:00 AM", value1="5:30 PM", value2="hours"), b"8"),
]


def run_cases(h, cases):
    steps = []
    for n, (action, fields, _) in enumerate(cases):
        steps.append(h.step(action, output="File", output_target=f"out{n:02d}.txt", **fields))
    result = h.zelko(h.script(*steps), timeout=120)
    return result, [(result.dir / f"out{n:02d}.txt") for n in range(len(cases))]


@both
def test_each_action_saves_its_result(h):
    result, files = run_cases(h, CASES)
    assert result.code == 0, result.log[-2000:]
    for (action, fields, want), path in zip(CASES, files):
        got = path.read_bytes() if path.exists() else None
        assert got == want, f"{action} {fields}: {got!r} != {want!r}"


@both
def test_random_text_has_the_length_and_characters_asked(h):
    result, files = run_cases(h, [("Random Text", dict(text="64", options="A-Z"), None)])
    text = files[0].read_bytes()
    assert len(text) == 64 and all(65 <= b <= 90 for b in text), text


@both
def test_nul_bytes_count_and_are_saved_as_escapes(h):
    result, files = run_cases(h, [
        ("Binary Data", dict(text="a{\\00}b", options="Len"), None),
        ("Mid String", dict(text="a{\\00}bc", value1="3", value2="1"), None),
    ])
    assert files[0].read_bytes() == b"3"
    assert files[1].read_bytes() == b"a{\\00}b"


@both
def test_xor_deciphers_the_variables_stored_bytes(h):
    # "Hello" under the key "Hello" enciphers to five NUL bytes, which only the variable's
    # stored bytes keep.
    steps = [
        h.step("Encrypt Text", text="Hello", value1="Hello", options="XOR", output="Variable",
               output_target="zelko_xor_test"),
        h.step("Decrypt Text", text="%zelko_xor_test", value1="Hello", options="XOR",
               output="File", output_target="plain.txt"),
    ]
    result = h.zelko(h.script(*steps), "-L")
    assert (result.dir / "plain.txt").read_bytes() == b"Hello", result.log[-1500:]


@both
def test_huge_sizes_fail_the_step_with_a_reason(h):
    # Each failing step reports its reason, then jumps on to the next label.
    steps = [
        h.step("Pad Text", text="7", value1="1000000000", value2="0", output="File",
               output_target="pad.txt", onfail="Jump to Label", onfail_target="two"),
        h.step("Label", text="two"),
        h.step("Encrypt Text", text="abc", value1="", options="ASCII", output="File",
               output_target="enc.txt", onfail="Jump to Label", onfail_target="three"),
        h.step("Label", text="three"),
        h.step("Get Length", text="abc"),
    ]
    result = h.zelko(h.script(*steps), "-L")
    assert "Pad length 1000000000 is too large" in result.log
    assert "Encrypt Text needs a text and a key" in result.log
    assert 'WARNING: No "Save Output" option chosen!  Function will have no effect' in result.log
    assert not (result.dir / "pad.txt").exists()


@native_only
def test_zelkoc_check_knows_every_name(h):
    names = ["Change Case", "Trim", "Contains", "Pad Text", "Find Text", "Left Text String",
             "Right Text String", "Format Number", "Random Number", "Number to Words", "Date Add",
             "Date Difference", "Time Add", "Time Difference", "Clock Ticks to Text",
             "Get Weekday", "Encrypt Text", "Decrypt Text", "Sort", "Binary Data", "Get Length",
             "Count Items", "Find", "Get Sub String", "Mid String", "Chop", "Replace", "Insert",
             "Random Text"]
    path = h.tmp / "names.zks"
    path.write_bytes(h.script(*(h.step(n, text="x") for n in names)).encode("latin-1"))
    checked = h.run([h.build_native / "zelkoc", "check", "-v", path])
    assert checked.returncode == 0, checked.stdout
    for n, name in enumerate(names, 1):
        assert f"step {n}: {name} (family 12)" in checked.stdout
