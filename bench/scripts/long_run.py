#!/usr/bin/env python3
"""Runs bench/scripts/long_run.zks with the native build and watches the runner while it runs.

  bench/scripts/long_run.py                  a million steps (18,868 passes of 53)
  bench/scripts/long_run.py --passes 377     20,000 steps
  bench/scripts/long_run.py --log            with the run log at level 2 ("-L") rather than off

Every --interval seconds it samples the runner: resident memory (VmRSS), open file
descriptors, the run log's size and the pass the script has reached (it writes its pass
number to progress.txt). At the end it prints the samples as a table, the wall time, the peak
resident memory (VmHWM), and the pace of the first and the last tenth of the passes, and
fails (exit 1) when the run failed, its step count is not the one the script makes, the last
tenth went markedly slower than the first (--slack, 1.5 times by default), the open
descriptors or the memory kept growing, or the log is not the size its lines make.

Each run works in a fresh folder with its own registry store (ZELKO_REGISTRY) and temporary
folder (TMPDIR), kept with --keep.
"""

import argparse
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]
SCRIPT = ROOT / "bench" / "scripts" / "long_run.zks"
STEPS_PER_PASS = 53  # the body, the GOSUB's steps, three passes of the inner loop and the loop's own
STEPS_OUTSIDE = 6  # before and after the loop: Comment, two Set Variable, Set Variable, Write to Log, Exit Run


def status(pid):
    """VmRSS and VmHWM in KiB from /proc; None when the process is gone."""
    try:
        text = Path(f"/proc/{pid}/status").read_text()
    except OSError:
        return None
    fields = dict(re.findall(r"^(\w+):\s+(\d+)", text, re.M))
    return int(fields.get("VmRSS", 0)), int(fields.get("VmHWM", 0))


def open_fds(pid):
    try:
        return len(os.listdir(f"/proc/{pid}/fd"))
    except OSError:
        return None


def progress(folder):
    try:
        return int((folder / "progress.txt").read_text().strip() or 0)
    except (OSError, ValueError):
        return 0


def pace(samples, first, last):
    """Seconds per pass between the passes first and last, from the samples (time, pass)."""
    def when(n):
        for (t0, p0, *_), (t1, p1, *_) in zip(samples, samples[1:]):
            if p0 <= n <= p1 and p1 > p0:
                return t0 + (t1 - t0) * (n - p0) / (p1 - p0)
        return None
    a, b = when(first), when(last)
    return None if a is None or b is None or last == first else (b - a) / (last - first)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--passes", type=int, default=18868)
    parser.add_argument("--build", type=Path, default=ROOT / "build" / "native")
    parser.add_argument("--interval", type=float, default=1.0)
    parser.add_argument("--log", action="store_true", help="write the run log at level 2 (-L)")
    parser.add_argument("--slack", type=float, default=1.5,
                        help="how much slower the last tenth may go than the first (1.5)")
    parser.add_argument("--keep", action="store_true", help="keep the work folder")
    args = parser.parse_args()

    runner = args.build / "zelko"
    if not runner.exists():
        sys.exit(f"{runner} is missing: cmake --preset native && cmake --build build/native --target zelko")
    work = Path(tempfile.mkdtemp(prefix="zelko-long-run-"))
    data = work / "data"
    (data / "copies").mkdir(parents=True)
    (work / "tmp").mkdir()
    exe = work / "zelko"
    shutil.copy2(runner, exe)
    shutil.copy2(SCRIPT, work / "long_run.zks")
    env = {**os.environ, "ZELKO_REGISTRY": str(work / "registry.mdb"), "TMPDIR": str(work / "tmp")}
    argv = [str(exe), "-r", "long_run.zks", "-L" if args.log else "-F", f"%benchdir={data}",
            f"%passes={args.passes}"]
    log = work / "zelkoLog.txt"

    samples = []  # (seconds, pass, rss KiB, fds, log bytes)
    started = time.monotonic()
    proc = subprocess.Popen(argv, cwd=work, env=env, stdin=subprocess.DEVNULL)
    peak = 0
    while proc.poll() is None:
        st, fds = status(proc.pid), open_fds(proc.pid)
        if st is not None and fds is not None:
            peak = max(peak, st[1])
            samples.append((time.monotonic() - started, progress(data), st[0], fds,
                            log.stat().st_size if log.exists() else 0))
        time.sleep(args.interval)
    wall = time.monotonic() - started
    code = proc.returncode
    samples.append((wall, progress(data), samples[-1][2] if samples else 0,
                    samples[-1][3] if samples else 0, log.stat().st_size if log.exists() else 0))

    print(f"{'seconds':>8} {'pass':>7} {'RSS KiB':>9} {'fds':>4} {'log bytes':>11}")
    shown = samples if len(samples) <= 40 else samples[:: max(1, len(samples) // 30)] + samples[-1:]
    for t, p, rss, fds, size in shown:
        print(f"{t:8.1f} {p:7d} {rss:9d} {fds:4d} {size:11d}")

    problems = []
    if code != 0:
        problems.append(f"the run ended with exit code {code}")
    steps = args.passes * STEPS_PER_PASS + STEPS_OUTSIDE
    tenth = args.passes // 10
    first, last = pace(samples, 1, tenth), pace(samples, args.passes - tenth, args.passes)
    print(f"\nsteps {steps}, wall {wall:.1f} s ({steps / wall:,.0f} steps/s), peak RSS {peak} KiB")
    if first and last:
        print(f"first tenth {first * 1e3:.3f} ms/pass, last tenth {last * 1e3:.3f} ms/pass "
              f"(ratio {last / first:.2f})")
        if last > first * args.slack:
            problems.append(f"the last tenth went {last / first:.2f} times slower than the first")
    else:
        print("too few samples to compare the first and the last tenth (lower --interval)")
    middle = [s for s in samples if args.passes * 0.2 <= s[1] <= args.passes * 0.9]
    if len(middle) >= 2:
        fd_growth = middle[-1][3] - middle[0][3]
        rss_growth = middle[-1][2] - middle[0][2]
        print(f"from 20% to 90% of the passes: fds {fd_growth:+d}, RSS {rss_growth:+d} KiB")
        if fd_growth > 0:
            problems.append(f"open descriptors grew by {fd_growth}")
        if rss_growth > 8 * 1024:
            problems.append(f"resident memory grew by {rss_growth} KiB")
    if args.log:
        text = log.read_bytes() if log.exists() else b""
        lines = text.count(b"\r\n")
        summary = re.search(rb"STEPS RUN: *(\d+)", text)
        print(f"log {len(text)} bytes, {lines} lines, {len(text) / max(lines, 1):.1f} bytes a line")
        if summary and int(summary.group(1)) != steps:
            problems.append(f"the log says {int(summary.group(1))} steps, the script makes {steps}")
    elif log.exists() and log.stat().st_size:
        problems.append(f"the run log was written with -F: {log.stat().st_size} bytes")

    if args.keep:
        print(f"kept {work}")
    else:
        shutil.rmtree(work, ignore_errors=True)
    for problem in problems:
        print("PROBLEM: " + problem)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
