#!/usr/bin/env python3
"""A long run of the Windows build under Wine that opens and closes windows, message boxes and
popups in a loop, while the runner's resources are sampled.

  bench/scripts/wine_soak.py --minutes 10            ten minutes, a sample every minute
  bench/scripts/wine_soak.py --minutes 60 --every 30 an hour, a sample every half minute

Each pass of the script starts the test application (tests/apps/testapp.exe), waits for its
window, closes it through "Close Window", shows a message box that a helper answers (the
harness's answer_box), shows a screen message, a status popup and a progress popup that close
themselves after a second, and writes its pass number to a file. The run ends itself when its
time is up.

Every sample gives the minute, the runner's working set and peak working set
(GetProcessMemoryInfo, through tests/apps/procstat.exe), its handles (GetProcessHandleCount, or
where that gives 0, as under Wine, counted one by one), its GDI and USER objects
(GetGuiResources; 0 where Wine does not count them), the windows it owns, the Wine process's resident memory and
open descriptors as Linux sees them, and the steps done. It fails (exit 1) when the run
failed or the working set, the descriptors or the windows grew between the second sample
and the last by more than --growth (working set, KiB) or at all (descriptors, windows).

Needs the win32 build with its test programs (cmake --build build/win32 --target zelko
testapp procstat answer_box launch) and Wine with Xvfb (scripts/setup.sh).
"""

import argparse
import re
import sys
import threading
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]
sys.path.insert(0, str(ROOT / "tests" / "e2e"))
sys.dont_write_bytecode = True

import harness  # noqa: E402

BOX = "Soak Box"
APP_TITLE = "Zelko Test App"
STEPS_PER_PASS = 15


def soak_script(h, app, progress, seconds):
    step = h.step
    return h.script(
        step("Set Variable", text="={ticks}+%seconds*1000".replace("%seconds", str(seconds)),
             output="Variable", output_target="end"),
        step("Start 'For' Loop", text="100000000", value1="1", value2="1", output="Variable",
             output_target="i"),                                                           # 1
        step("Start", text=f'"{app}" "{progress}.app.log"'),                                # 2
        step("Wait for Window", text=APP_TITLE, value1="Open", timeout="30"),              # 3
        step("Use Window", text=APP_TITLE, options="Exact Title"),                          # 4
        step("Get Window Info", options="Class", output="Variable", output_target="cls"),  # 5
        step("Close Window", timeout="5"),                                                  # 6
        step("Wait for Window", text=APP_TITLE, value1="Close", timeout="30"),             # 7
        step("Display Message", text="pass %i", value1=BOX),                                # 8
        step("Screen Message", text="tip %i", timeout="1"),                                 # 9
        step("Status Popup", text="status %i", timeout="1"),                               # 10
        step("Progress Bar Popup", text="Working: %i %", timeout="1"),                     # 11
        step("Write/Create File", value1=progress, options="Erase", text="%i"),            # 12
        step("IF Expression", text="{ticks} > %end"),                                       # 13
        step("Break out of Loop"),
        step("END IF"),                                                                     # 14
        step("NEXT LOOP"),                                                                  # 15
    )


def linux_side(exe_name):
    """(pid, VmRSS KiB, open fds) of the Wine process that runs exe_name, or None."""
    for proc in Path("/proc").iterdir():
        if not proc.name.isdigit():
            continue
        try:
            cmdline = (proc / "cmdline").read_bytes().replace(b"\0", b" ").decode("latin-1")
            lowered = cmdline.lower()
            # The launcher and procstat name the runner too.
            if exe_name.lower() not in lowered or "launch.exe" in lowered or "procstat" in lowered:
                continue
            status = (proc / "status").read_text()
            rss = int(re.search(r"VmRSS:\s+(\d+)", status).group(1))
            return int(proc.name), rss, len(list((proc / "fd").iterdir()))
        except (OSError, AttributeError):
            continue
    return None


def procstat(h, exe_name):
    """The first procstat line for exe_name as a dict, or None."""
    done = h.run([harness.APPS / "procstat.exe", exe_name], wine=True, timeout=60)
    keys = ("pid", "ws", "peak_ws", "private", "handles", "gdi", "user", "windows", "threads")
    for line in done.stdout.splitlines():
        fields = line.split()
        if len(fields) == len(keys):
            return dict(zip(keys, map(int, fields)))
    return None


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--minutes", type=float, default=10)
    parser.add_argument("--every", type=float, default=60, help="seconds between samples (60)")
    parser.add_argument("--growth", type=int, default=4096,
                        help="KiB the working set may grow from the second sample to the last")
    args = parser.parse_args()

    folder = harness.new_run_folder()
    h = harness.Harness("wine_soak", folder / "soak")
    print(f"work folder {h.tmp} (harness.log there lists every program run)", flush=True)
    progress = h.tmp / "progress.txt"
    seconds = int(args.minutes * 60)
    script = soak_script(h, harness.win_path(harness.APPS / "testapp.exe"), harness.win_path(progress),
                         seconds)
    stop = threading.Event()
    answered = [0]

    def answer_boxes():
        while not stop.is_set():
            try:
                code, _ = h.answer_box(BOX, "OK", timeout=20).wait()
                answered[0] += code == 0
            except harness.HarnessTimeout:
                pass

    run = h.zelko(script, timeout=seconds + 600, wait=False)
    answerer = threading.Thread(target=answer_boxes, daemon=True)
    answerer.start()
    started = time.monotonic()
    samples = []
    print(f"{'minute':>6} {'WS KiB':>8} {'peak WS':>8} {'handles':>7} {'GDI':>5} {'USER':>5} "
          f"{'windows':>7} {'RSS KiB':>8} {'fds':>4} {'steps':>7} {'boxes':>5}", flush=True)
    next_sample = started + min(args.every, 20)
    while run.proc.poll() is None:
        if time.monotonic() >= next_sample:
            stat = procstat(h, run.exe.name)
            linux = linux_side(run.exe.name)
            try:
                passes = int(progress.read_text().strip() or 0)
            except (OSError, ValueError):
                passes = 0
            if stat and linux:
                minute = (time.monotonic() - started) / 60
                sample = (minute, stat["ws"], stat["peak_ws"], stat["handles"], stat["gdi"], stat["user"],
                          stat["windows"], linux[1], linux[2], passes * STEPS_PER_PASS, answered[0])
                samples.append(sample)
                print(f"{sample[0]:6.1f} {sample[1]:8d} {sample[2]:8d} {sample[3]:7d} {sample[4]:5d} "
                      f"{sample[5]:5d} {sample[6]:7d} {sample[7]:8d} {sample[8]:4d} {sample[9]:7d} "
                      f"{sample[10]:5d}", flush=True)
            next_sample += args.every
        time.sleep(1)
    result = run.wait(60)
    stop.set()
    problems = []
    if result.code != 0:
        problems.append(f"the run ended with exit code {result.code}")
    if len(samples) >= 3:
        first, last = samples[1], samples[-1]
        if last[1] - first[1] > args.growth:
            problems.append(f"the working set grew by {last[1] - first[1]} KiB")
        if last[8] > first[8]:
            problems.append(f"open descriptors grew from {first[8]} to {last[8]}")
        if last[6] > first[6]:
            problems.append(f"the runner's windows grew from {first[6]} to {last[6]}")
        if first[3] > 0 and last[3] > first[3] + 8:
            problems.append(f"handles grew from {first[3]} to {last[3]}")
    for problem in problems:
        print("PROBLEM: " + problem, flush=True)
    h.close(keep=True)
    harness.WINE.stop()
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
