#!/usr/bin/env python3
"""Reads the console output of a GoogleTest program and prints its counts for scripts/test.sh.

  unit_results.py LABEL LOG EXIT_CODE

First line: "<passed> <failed> <skipped>". Then one line per failing test:
"LABEL Suite.Name: reason".
A test that started but never finished (the program crashed or hung in it) has failed; so has
a program that ended badly outside any test (a sanitizer report at exit, a crash at start).
"""

import re
import sys

RUN = re.compile(r"^\[ RUN      \] (\S+)")
OK = re.compile(r"^\[       OK \] (\S+) \(")
SKIPPED = re.compile(r"^\[  SKIPPED \] (\S+) \(")
FAILED = re.compile(r"^\[  FAILED  \] (\S+?),? .*\(\d+ ms\)$|^\[  FAILED  \] (\S+) \(\d+ ms\)$")
WHERE = re.compile(r"^(\S+:\d+): (Failure|error)")
SANITIZER = re.compile(r"(ERROR: \w+Sanitizer: .*|runtime error: .*)")


def main():
    label, log_path, exit_code = sys.argv[1], sys.argv[2], int(sys.argv[3])
    with open(log_path, encoding="utf-8", errors="replace") as log:
        lines = [line.rstrip("\r\n") for line in log]
    passed, failed, skipped = [], [], []
    current, reason = None, None
    for line in lines:
        if m := RUN.match(line):
            current, reason = m.group(1), None
        elif m := OK.match(line):
            passed.append(m.group(1))
            current = None
        elif m := SKIPPED.match(line):
            skipped.append(m.group(1))
            current = None
        elif m := FAILED.match(line):
            failed.append((m.group(1) or m.group(2), reason or "failed"))
            current = None
        elif current and not reason:
            if m := WHERE.match(line):
                reason = m.group(1)
            elif m := SANITIZER.search(line):
                reason = m.group(1)
        elif current and reason and ":" in reason and reason.count(" ") == 0 and line.strip():
            # the line after "file:line: Failure" says what was expected
            reason = f"{reason}: {line.strip()}"
    if current:
        tail = next((m.group(1) for l in reversed(lines) if (m := SANITIZER.search(l))), None)
        failed.append((current, tail or f"did not finish (exit code {exit_code})"))
    elif exit_code != 0 and not failed:
        tail = next((m.group(1) for l in reversed(lines) if (m := SANITIZER.search(l))), None)
        failed.append(("(program)", tail or f"exit code {exit_code} outside any test"))
    print(len(passed), len(failed), len(skipped))
    for name, why in failed:
        print(f"{label} {name}: {why}")


if __name__ == "__main__":
    main()
