#!/usr/bin/env python3
"""Runs the end-to-end tests in tests/e2e/test_*.py.

  python3 tests/e2e/run.py                 every test
  python3 tests/e2e/run.py -k answer_box   tests whose name contains the text
  python3 tests/e2e/run.py --native-only   only what runs with the native build (no Wine)
  python3 tests/e2e/run.py --list          the test names

Each test function test_*(h) gets a fresh harness (see harness.py). A failing test keeps its
folder h.tmp, with harness.log, the record of every program it ran.
"""

import argparse
import importlib.util
import inspect
import json
import re
import signal
import sys
import time
import traceback
from dataclasses import dataclass
from pathlib import Path

sys.dont_write_bytecode = True  # keep the source tree clean
sys.path.insert(0, str(Path(__file__).resolve().parent))

import harness  # noqa: E402


@dataclass
class Case:
    name: str
    fn: object
    native: bool
    pending: str = None
    error: str = None  # the test file could not be loaded


def load_cases():
    cases = []
    for path in sorted(harness.E2E_DIR.glob("test_*.py")):
        try:
            loader_spec = importlib.util.spec_from_file_location(path.stem, path)
            module = importlib.util.module_from_spec(loader_spec)
            loader_spec.loader.exec_module(module)
        except Exception:
            cases.append(Case(path.name, None, False,
                              error=traceback.format_exc(limit=-3).strip()))
            continue
        tests = [fn for name, fn in vars(module).items()
                 if name.startswith("test_") and inspect.isfunction(fn)
                 and fn.__module__ == module.__name__]
        tests.sort(key=lambda fn: fn.__code__.co_firstlineno)
        for fn in tests:
            modes = harness.modes_of(fn)
            for mode in modes:
                name = f"{path.name}::{fn.__name__}"
                if len(modes) > 1:
                    name += f"[{mode}]"
                cases.append(Case(name, fn, mode == "native", getattr(fn, "zelko_pending", None)))
    return cases


class TestTimeout(Exception):
    pass


def _alarm(signum, frame):
    raise TestTimeout("the test ran out of time")


def failure_reason(exc):
    """One line: the exception, and for a bare assert the test line that failed."""
    text = f"{type(exc).__name__}: {exc}" if str(exc) else type(exc).__name__
    frames = [f for f in traceback.extract_tb(exc.__traceback__)
              if Path(f.filename).name.startswith("test_")]
    if frames:
        where = frames[-1]
        text += f" [{Path(where.filename).name}:{where.lineno}: {(where.line or '').strip()}]"
    return text.replace("\n", " | ")


def run_case(case, folder, test_timeout, keep_all=False):
    """(outcome, seconds, reason, kept folder): outcome is pass, fail or pending."""
    started = time.monotonic()
    if case.error:
        return "fail", 0.0, "cannot load: " + case.error.splitlines()[-1], None
    tmp = folder / re.sub(r"[^A-Za-z0-9_.-]+", "_", case.name)
    h = harness.Harness(case.name, tmp, native=case.native)
    reason = None
    signal.alarm(test_timeout)
    try:
        case.fn(h)
    except KeyboardInterrupt:
        signal.alarm(0)
        h.close(keep=True)
        raise
    except Exception as exc:  # every error of a test is its failure
        reason = failure_reason(exc)
        h.note("FAILED: " + "".join(traceback.format_exception(exc)))
    finally:
        signal.alarm(0)
    seconds = time.monotonic() - started
    if reason is None:
        h.close(keep=keep_all)
        return "pass", seconds, None, None
    if case.pending:
        h.close(keep=keep_all)
        return "pending", seconds, f"{case.pending} ({reason})", None
    h.close(keep=True)
    return "fail", seconds, reason, tmp


def start_wine():
    """The Wine desktop starts before the first test that needs it, outside its time."""
    try:
        harness.WINE.ensure()
    except harness.HarnessError as exc:
        print(f"wine: {exc}", flush=True)  # each Wine test then fails with the reason


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("-k", dest="select", action="append", default=[],
                        help="run tests whose name contains this text (repeatable)")
    parser.add_argument("--native-only", action="store_true",
                        help="only tests that run with the native build")
    parser.add_argument("--list", action="store_true", help="list the tests and stop")
    parser.add_argument("--timeout", type=int, default=300, help="seconds per test (300)")
    parser.add_argument("--keep", action="store_true",
                        help="keep every test's folder, not only those of failing tests")
    parser.add_argument("--summary", type=Path,
                        help="write the counts and failures as JSON here (for scripts/test.sh)")
    args = parser.parse_args()

    cases = load_cases()
    if args.select:
        cases = [c for c in cases if any(s in c.name for s in args.select)]
    if args.native_only:
        cases = [c for c in cases if c.native or c.error]
    if args.list:
        for case in cases:
            print(case.name + (f"   (pending: {case.pending})" if case.pending else ""))
        return 0

    harness.install_signal_handlers()
    signal.signal(signal.SIGALRM, _alarm)
    folder = harness.new_run_folder()
    counts = {"pass": 0, "fail": 0, "pending": 0}
    failures = []
    try:
        for case in cases:
            if not case.native and not case.error:
                start_wine()
            outcome, seconds, reason, kept = run_case(case, folder, args.timeout, args.keep)
            counts[outcome] += 1
            if outcome == "pass":
                note = "   (marked pending, passes now)" if case.pending else ""
                print(f"PASS {case.name} ({seconds:.1f}s){note}", flush=True)
            elif outcome == "pending":
                print(f"PENDING {case.name} ({seconds:.1f}s): {reason}", flush=True)
            else:
                where = f"{kept}/harness.log" if kept else "-"
                print(f"FAIL {case.name} ({seconds:.1f}s): {reason}\n     log: {where}",
                      flush=True)
                failures.append({"name": case.name, "reason": reason, "log": where})
    except KeyboardInterrupt:
        print("interrupted", flush=True)
        counts["fail"] += 1
        failures.append({"name": "(interrupted)", "reason": "interrupted", "log": str(folder)})
    finally:
        harness.WINE.stop()
        if not args.keep:
            try:
                folder.rmdir()  # only when no failing test kept its folder
            except OSError:
                pass
        else:
            print(f"test folders kept in {folder}")

    if args.summary:
        args.summary.write_text(json.dumps({"passed": counts["pass"], "failed": counts["fail"],
                                            "pending": counts["pending"],
                                            "failures": failures}))
        print(f"e2e totals: {counts['pass']} passed / {counts['fail']} failed / "
              f"{counts['pending']} pending")
    else:
        if counts["pending"]:
            print(f"{counts['pending']} pending")
        print(f"{counts['pass']} passed, {counts['fail']} failed")
    return 1 if counts["fail"] else 0


if __name__ == "__main__":
    sys.exit(main())
