#!/usr/bin/env bash
# Times the file services beside the usual tools on one 1 GB text file, in one hyperfine run:
# Count File Lines beside "wc -l", Search in File beside "grep -c -F" (a text that is not in
# the file, so both read all of it) and Copy File beside "cp". Run by hand, never by the test
# command:
#   bench/scripts/files_bench.sh [FOLDER]      (default: a folder under /tmp; needs 3 GB free)
# Needs the native-bench build (cmake --preset native-bench && cmake --build build/native-bench
# --target files_bench); with build/win32-bench/bench/files_bench.exe present, the same three
# run under Wine too.
set -euo pipefail
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
BENCH=$ROOT/build/native-bench/bench/files_bench
WINBENCH=$ROOT/build/win32-bench/bench/files_bench.exe
DIR=${1:-/tmp/zelko-files-bench}
mkdir -p "$DIR"
FILE=$DIR/big.txt
NEEDLE="zelko needle not in the file"

if [[ ! -f $FILE ]] || (( $(stat -c %s "$FILE") != 1073741824 )); then
  echo "making $FILE (1 GiB of text lines, CR LF and LF)"
  python3 - "$FILE" <<'PY'
import random, sys
rng = random.Random(16)
words = [b"invoice", b"customer", b"total", b"10.50", b"report", b"the", b"of", b"summary", b"row"]
block = bytearray()
while len(block) < 1 << 20:
    line = b" ".join(rng.choice(words) for _ in range(rng.randrange(0, 14)))
    block += line + (b"\r\n" if rng.random() < 0.5 else b"\n")
block = bytes(block[: 1 << 20])
with open(sys.argv[1], "wb") as f:
    for _ in range(1024):
        f.write(block)
PY
fi

# The answers first: Count File Lines counts the break after the last line as one more line.
echo "lines: Count File Lines $("$BENCH" count "$FILE"), wc -l $(wc -l < "$FILE")"

cat "$FILE" > /dev/null  # into the page cache for every command alike
commands=(
  -n "wc -l" "wc -l $FILE"
  -n "Count File Lines" "$BENCH count $FILE"
  -n "grep -c -F" "grep -c -F '$NEEDLE' $FILE || true"
  -n "Search in File" "$BENCH search $FILE '$NEEDLE'"
  -n "cp" "cp $FILE $DIR/copy-cp.txt"
  -n "Copy File" "$BENCH copy $FILE $DIR/copy-zelko.txt"
)
if [[ -x $WINBENCH ]] && command -v wine > /dev/null; then
  WFILE="Z:${FILE//\//\\}"
  commands+=(
    -n "Count File Lines (Wine)" "wine $WINBENCH count '$WFILE'"
    -n "Search in File (Wine)" "wine $WINBENCH search '$WFILE' '$NEEDLE'"
    -n "Copy File (Wine)" "wine $WINBENCH copy '$WFILE' 'Z:${DIR//\//\\}\\copy-wine.txt'"
  )
fi
hyperfine --warmup 1 --runs 5 --export-json "$DIR/files_bench.json" "${commands[@]}"

python3 - "$DIR/files_bench.json" <<'PY'
import json, sys
times = {r["command"]: r["median"] for r in json.load(open(sys.argv[1]))["results"]}
print("\nmedian seconds and ratio to the reference (below 1: faster than the reference)")
for ours, ref in (("Count File Lines", "wc -l"), ("Search in File", "grep -c -F"), ("Copy File", "cp")):
    line = f"  {ours:18} {times[ours]:7.3f} s   {ref:12} {times[ref]:7.3f} s   ratio {times[ours] / times[ref]:.2f}"
    wine = times.get(ours + " (Wine)")
    if wine:
        line += f"   Wine {wine:7.3f} s (ratio {wine / times[ref]:.2f})"
    print(line)
PY
rm -f "$DIR/copy-cp.txt" "$DIR/copy-zelko.txt" "$DIR/copy-wine.txt"
