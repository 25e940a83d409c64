"""A long run cut down to 20,000 steps (bench/scripts/long_run.py, docs/long-runs.md): every
family that needs no desktop in a loop, with the run log on; the run must succeed, log every
step, and end with the descriptors and memory it had early on. Its pace is not judged here."""

import subprocess
import sys

from harness import ROOT, native_only


@native_only
def test_twenty_thousand_steps_keep_their_descriptors_and_memory(h):
    done = subprocess.run([sys.executable, str(ROOT / "bench" / "scripts" / "long_run.py"),
                           "--passes", "377", "--interval", "0.25", "--log", "--slack", "0",
                           "--build", str(h.build_native)],
                          capture_output=True, text=True, timeout=240)
    h.note(done.stdout + done.stderr)
    assert done.returncode == 0, done.stdout[-1500:] + done.stderr[-500:]
