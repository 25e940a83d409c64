#!/usr/bin/env python3
"""Fails on any printf- or scanf-family call whose format is not a string literal written in
the source: text from a script, a file or another program must never be taken as a format.

  python3 tools/check_formats.py [FOLDER...]      (default: src tools tests fuzz bench)

A call whose format is built by our own code from fixed pieces (never from outside text) may
be allowed with a comment "format: <why>" on the same line or the line before.
"""

import re
import sys
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
# The 0-based position of the format among each function's arguments.
FORMAT_AT = {
    "printf": 0, "vprintf": 0, "scanf": 0, "vscanf": 0,
    "fprintf": 1, "vfprintf": 1, "sprintf": 1, "vsprintf": 1, "sscanf": 1, "fscanf": 1,
    "vsscanf": 1, "wsprintfA": 1, "wsprintfW": 1, "wsprintf": 1, "wvsprintfA": 1,
    "dprintf": 1, "asprintf": 1, "vasprintf": 1, "syslog": 1,
    "snprintf": 2, "vsnprintf": 2, "_snprintf": 2, "_vsnprintf": 2, "swprintf": 2,
}
CALL = re.compile(r"(?<![\w.>:])(?:std::|::)?(" + "|".join(sorted(FORMAT_AT, key=len, reverse=True)) +
                  r")\s*\(")
SUFFIXES = {".c", ".cc", ".cpp", ".h", ".hpp"}


def strip_comments_and_strings(text):
    """The text with comments blanked and string contents replaced by 'S' (quotes kept), so
    that brackets and commas inside them do not count; offsets are unchanged."""
    out = list(text)
    i, n = 0, len(text)
    while i < n:
        c = text[i]
        if text.startswith("//", i):
            j = text.find("\n", i)
            j = n if j < 0 else j
            for k in range(i, j):
                out[k] = " "
            i = j
        elif text.startswith("/*", i):
            j = text.find("*/", i + 2)
            j = n if j < 0 else j + 2
            for k in range(i, j):
                if out[k] != "\n":
                    out[k] = " "
            i = j
        elif c in "\"'":
            j = i + 1
            while j < n and text[j] != c:
                j += 2 if text[j] == "\\" else 1
            for k in range(i + 1, min(j, n)):
                if out[k] != "\n":
                    out[k] = "S"
            i = j + 1
        else:
            i += 1
    return "".join(out)


def arguments(clean, start):
    """The argument texts of the call whose "(" is at start."""
    depth, args, begin = 0, [], start + 1
    for i in range(start, len(clean)):
        c = clean[i]
        if c in "([{":
            depth += 1
        elif c in ")]}":
            depth -= 1
            if depth == 0:
                args.append(clean[begin:i])
                return args
        elif c == "," and depth == 1:
            args.append(clean[begin:i])
            begin = i + 1
    return args


def is_literal(arg):
    """A format made only of string literals (adjacent ones join), perhaps with a prefix."""
    return re.fullmatch(r'\s*((u8|u|U|L)?"S*"\s*)+', arg) is not None


def check(path):
    text = path.read_text(encoding="utf-8", errors="replace")
    clean = strip_comments_and_strings(text)
    lines = text.splitlines()
    found = []
    for m in CALL.finditer(clean):
        args = arguments(clean, m.end() - 1)
        at = FORMAT_AT[m.group(1)]
        if len(args) <= at or is_literal(args[at]):
            continue
        line = clean.count("\n", 0, m.start()) + 1
        nearby = " ".join(lines[max(0, line - 2):line])
        if "format:" in nearby:
            continue
        found.append(f"{path.relative_to(ROOT)}:{line}: {m.group(1)} with a format that is not "
                     f"a literal: {lines[line - 1].strip()}")
    return found


def main(argv):
    folders = argv or ["src", "tools", "tests", "fuzz", "bench"]
    found = []
    for folder in folders:
        for path in sorted((ROOT / folder).rglob("*")):
            if path.suffix in SUFFIXES and path.is_file():
                found += check(path)
    for line in found:
        print(line)
    print(f"format check: {len(found)} call(s) with a format that is not a literal")
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
