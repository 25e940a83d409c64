#!/usr/bin/env python3
"""Runs bench/scripts/long_run.zks with the native build and watches the runner while it runs.

  bench/scripts/long_run.py                  a million steps (18,868 passes of 53)
  bench/scripts/long_run.py --passes 377     20,000 steps
  bench/scripts/long_run.py --log            with the run log at level 2 ("-L") rather than off

Every --interval seconds it samples the runner: resident memory (VmRSS), processor time,
open file descriptors (but those of the files the steps work on), the run log's size and the
pass the script has reached (it writes its pass number to progress.txt). At the end it prints
the samples as a table, the wall time, the peak resident memory (VmHWM) and the pace of the
first and the last tenth of the passes in the runner's processor time (on a shared machine
wall time says more about the other work), and fails (exit 1) when the run failed, the last
tenth went more than --slack times slower than the first (1.5; 0 leaves the pace unjudged),
the open descriptors grew or the memory grew by more than 8 MiB, or (with --log) the log
counts other steps than the script makes or holds a line longer than a log line may be.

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
MAX_LOG_LINE = 991  # the run log cuts every line to this many bytes
STEPS_OUTSIDE = 7  # three steps before the loop, its last test, and three after it


def status(pid):
    """VmRSS and VmHWM in KiB from /proc; None when the process is gone."""
    try:
        text = Path(f"/proc/{pid}/status").read_text()
    except OSError:
        return None
    fields = dict(re.findall(r"^(\w+):\s+(\d+)", text, re.M))
    return int(fields.get("VmRSS", 0)), int(fields.get("VmHWM", 0))


def cpu_seconds(pid):
    """User and system time the process used so far, in seconds; None when it is gone."""
    try:
        fields = Path(f"/proc/{pid}/stat").read_text().rsplit(")", 1)[1].split()
    except (OSError, IndexError):
        return None
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def open_fds(pid, busy):
    """Open descriptors, leaving out files under busy (those of the step running just then)."""
    try:
        names = os.listdir(f"/proc/{pid}/fd")
    except OSError:
        return None
    count = 0
    for name in names:
        try:
            target = os.readlink(f"/proc/{pid}/fd/{name}")
        except OSError:
            continue
        count += not target.startswith(str(busy))
    return count


def progress(folder):
    try:
        return int((folder / "progress.txt").read_text().strip() or 0)
    except (OSError, ValueError):
        return 0


def pace(samples, first, last, clock=0):
    """Seconds per pass between the passes first and last, from the samples (time, pass, ...);
    clock 5 measures in the runner's processor time rather than in wall time."""
    def when(n):
        for a, b in zip(samples, samples[1:]):
            t0, p0, t1, p1 = a[clock], a[1], b[clock], b[1]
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

    samples = []  # (seconds, pass, rss KiB, fds, log bytes, processor seconds)
    started = time.monotonic()
    proc = subprocess.Popen(argv, cwd=work, env=env, stdin=subprocess.DEVNULL)
    peak = 0
    while proc.poll() is None:
        st, fds, cpu = status(proc.pid), open_fds(proc.pid, data), cpu_seconds(proc.pid)
        if st is not None and fds is not None and cpu is not None:
            peak = max(peak, st[1])
            samples.append((time.monotonic() - started, progress(data), st[0], fds,
                            log.stat().st_size if log.exists() else 0, cpu))
        time.sleep(args.interval)
    wall = time.monotonic() - started
    code = proc.returncode
    print(f"{'seconds':>8} {'CPU s':>7} {'pass':>7} {'RSS KiB':>9} {'fds':>4} {'log bytes':>11}")
    shown = samples if len(samples) <= 40 else samples[:: max(1, len(samples) // 30)] + samples[-1:]
    for t, p, rss, fds, size, cpu in shown:
        print(f"{t:8.1f} {cpu:7.1f} {p:7d} {rss:9d} {fds:4d} {size:11d}")

    problems = []
    if code != 0:
        problems.append(f"the run ended with exit code {code}")
    steps = args.passes * STEPS_PER_PASS + STEPS_OUTSIDE
    tenth = args.passes // 10
    # The last sample before the end; the tenths are measured in the runner's processor
    # time, which the other work of a shared machine does not stretch as it does wall time.
    last_pass = samples[-1][1] if samples else 0
    cpu_total = samples[-1][5] if samples else 0
    print(f"\nsteps {steps}, wall {wall:.1f} s ({steps / wall:,.0f} steps/s), processor "
          f"{cpu_total:.1f} s by the last sample (pass {last_pass}), peak RSS {peak} KiB")
    ends = (1, tenth), (last_pass - tenth, last_pass)
    first, last = pace(samples, *ends[0], clock=5), pace(samples, *ends[1], clock=5)
    first_wall, last_wall = pace(samples, *ends[0]), pace(samples, *ends[1])
    if first and last:
        print(f"first tenth {first * 1e3:.3f} ms/pass processor ({first_wall * 1e3:.3f} wall), "
              f"last tenth {last * 1e3:.3f} ms/pass processor ({last_wall * 1e3:.3f} wall); "
              f"ratio {last / first:.2f}")
        if args.slack > 0 and last > first * args.slack:
            problems.append(f"the last tenth went {last / first:.2f} times slower than the first")
    else:
        print("too few samples to compare the first and the last tenth (lower --interval)")
    # Open descriptors and memory: the least of the samples between 20 % and 40 % of the
    # passes against the least of those past 70 % (a sample may catch a file a step has open).
    early = [s for s in samples if args.passes * 0.2 <= s[1] <= args.passes * 0.4]
    late = [s for s in samples if s[1] >= args.passes * 0.7]
    if early and late:
        fd_growth = min(s[3] for s in late) - min(s[3] for s in early)
        rss_growth = min(s[2] for s in late) - min(s[2] for s in early)
        print(f"from the passes at 20-40 % to those past 70 %: fds {fd_growth:+d}, RSS {rss_growth:+d} KiB")
        if fd_growth > 0:
            problems.append(f"open descriptors grew by {fd_growth}")
        if rss_growth > 8 * 1024:
            problems.append(f"resident memory grew by {rss_growth} KiB")
    if args.log:
        text = log.read_bytes() if log.exists() else b""
        lines = text.count(b"\r\n")
        summary = re.search(rb"STEPS RUN: *(\d+)", text)
        longest = max((len(line) for line in text.split(b"\r\n")), default=0)
        print(f"log {len(text)} bytes, {lines} lines, {len(text) / max(lines, 1):.1f} bytes a "
              f"line, the longest {longest}")
        if longest > MAX_LOG_LINE:
            problems.append(f"a log line of {longest} bytes, more than the {MAX_LOG_LINE} a line holds")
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
