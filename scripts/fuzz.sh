#!/usr/bin/env bash
# Builds the libFuzzer targets (clang, preset "fuzz") and runs each for a given time.
#   scripts/fuzz.sh [SECONDS] [TARGET...]      default: 60 seconds, every target
# Each target keeps its corpus in build/fuzz/corpus/<target>, seeded from
# tests/fixtures/fuzz/<target>; inputs that crash land in build/fuzz/crashes/<target>/ —
# copy them to tests/fixtures/fuzz/<target>/ once fixed, so the unit tests replay them.
set -uo pipefail
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$ROOT" || exit 1

seconds=${1:-60}
shift || true

cmake --preset fuzz >/dev/null || exit 1
cmake --build build/fuzz -j2 || exit 1

targets=("$@")
if ((${#targets[@]} == 0)); then
  for f in fuzz/*_fuzz.cpp; do targets+=("$(basename "$f" .cpp)"); done
fi

status=0
for t in "${targets[@]}"; do
  name=${t%_fuzz}
  bin=build/fuzz/fuzz/${name}_fuzz
  [[ -x $bin ]] || { echo "no fuzz target $name"; status=1; continue; }
  corpus=build/fuzz/corpus/$name
  crashes=build/fuzz/crashes/$name
  mkdir -p "$corpus" "$crashes"
  seeds=()
  [[ -d tests/fixtures/fuzz/$name ]] && seeds+=("tests/fixtures/fuzz/$name")
  echo "== $name: ${seconds}s"
  if ! "$bin" -max_total_time="$seconds" -print_final_stats=1 -artifact_prefix="$crashes/" \
      "$corpus" "${seeds[@]}" >"build/fuzz/$name.log" 2>&1; then
    echo "   FAILED: see build/fuzz/$name.log and $crashes/"
    status=1
  else
    grep -E 'stat::number_of_executed_units' "build/fuzz/$name.log" | sed 's/^/   /'
  fi
done
exit $status
