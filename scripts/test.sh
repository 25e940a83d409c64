#!/usr/bin/env bash
# shellcheck source-path=SCRIPTDIR
# The test command: installs what is missing, builds the native, sanitizer and Windows builds,
# runs the unit tests natively, under AddressSanitizer/UndefinedBehaviorSanitizer and under
# Wine, then the end-to-end tests. Ends with the line "N passed, N failed" and a non-zero exit
# code when anything failed. Logs go to build/test-logs/.
set -uo pipefail

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$ROOT" || exit 1
LOGS=$ROOT/build/test-logs
UNIT_TIMEOUT=${ZELKO_UNIT_TIMEOUT:-900}
E2E_TIMEOUT=${ZELKO_E2E_TIMEOUT:-2400}

# shellcheck source=../tests/e2e/wineenv.sh
source "$ROOT/tests/e2e/wineenv.sh"

passed=0
failed=0
skipped=0
pending=0
failures=()
declare -A built=()
CONFIGURE_ARGS=()
started=$SECONDS

say() { echo "== $*"; }
elapsed() { local s=$((SECONDS - $1)); printf '%dm%02ds' $((s / 60)) $((s % 60)); }

# One failing check: counted, and listed again at the end with its reason and log.
fail() {
  failed=$((failed + 1))
  failures+=("$1")
}

cleanup() {
  wineenv_stop
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# Configures and builds one preset. Warnings in the project's own files count as a failure:
# both builds stay warning-clean.
build() {
  local preset=$1 log=$LOGS/build-$1.log t=$SECONDS warnings
  say "build $preset"
  if ! { cmake --preset "$preset" "${CONFIGURE_ARGS[@]}" && cmake --build "build/$preset" -j2; } \
      >"$log" 2>&1; then
    tail -n 20 "$log"
    fail "build $preset: failed (log: $log)"
    built[$preset]=0
    return
  fi
  built[$preset]=1
  warnings=$(grep -E "^($ROOT/|(\.\./)+)?(src|tests|tools|bench|fuzz)/[^:]+:[0-9]+:([0-9]+:)? warning:" "$log" |
    sort -u | wc -l)
  if ((warnings > 0)); then
    grep -E "warning:" "$log" | sort -u | head -n 10
    fail "build $preset: $warnings compiler warning(s) (log: $log)"
  fi
  echo "   built in $(elapsed "$t")"
}

# Runs one GoogleTest program and counts each of its test cases.
unit() {
  local label=$1 log=$LOGS/unit-$2.log t=$SECONDS code counts line
  shift 2
  say "unit tests: $label"
  timeout "$UNIT_TIMEOUT" "$@" --gtest_color=no >"$log" 2>&1
  code=$?
  ((code == 124)) && echo "[timed out after ${UNIT_TIMEOUT}s]" >>"$log"
  counts=$(python3 scripts/unit_results.py "$label" "$log" "$code")
  read -r p f s <<<"$(head -n 1 <<<"$counts")"
  passed=$((passed + p))
  skipped=$((skipped + s))
  echo "   $p ok, $f failing, $s skipped ($(elapsed "$t"))"
  while IFS= read -r line; do
    [[ -n $line ]] || continue
    echo "   FAIL $line"
    failures+=("$line (log: $log)")
    failed=$((failed + 1))
  done < <(tail -n +2 <<<"$counts")
}

e2e() {
  local log=$LOGS/e2e.log summary=$LOGS/e2e.json t=$SECONDS args=() counts
  say "end-to-end tests"
  [[ ${built[win32]:-0} == 1 ]] || args+=(--native-only)
  rm -f "$summary"
  timeout "$E2E_TIMEOUT" python3 tests/e2e/run.py --summary "$summary" "${args[@]}" 2>&1 |
    tee "$log"
  if [[ ! -s $summary ]]; then
    fail "e2e: the harness ended without a result (log: $log)"
    return
  fi
  counts=$(python3 - "$summary" <<'EOF'
import json, sys
s = json.load(open(sys.argv[1]))
print(s["passed"], s["failed"], s["pending"])
for f in s["failures"]:
    print(f"e2e {f['name']}: {f['reason']} (log: {f['log']})")
EOF
  )
  read -r p f k <<<"$(head -n 1 <<<"$counts")"
  passed=$((passed + p))
  failed=$((failed + f))
  pending=$((pending + k))
  while IFS= read -r line; do
    [[ -n $line ]] && failures+=("$line")
  done < <(tail -n +2 <<<"$counts")
  echo "   e2e took $(elapsed "$t")"
}

# A check of the tree: NAME, what it says when it passes, what it says when it fails, then
# the command.
static_check() {
  local name=$1 ok=$2 bad=$3 log=$LOGS/check-$1.log
  shift 3
  say "$name check"
  if "$@" >"$log" 2>&1; then
    passed=$((passed + 1))
    echo "   $ok"
  else
    head -n 20 "$log"
    fail "$name check: $bad (log: $log)"
  fi
}

# Static checks of the tree: includes point down the layer order, and no text from outside is
# ever a printf format.
checks() {
  static_check layer "includes follow the layer order" "includes point up the layer order" \
    python3 tools/check_layers.py
  static_check format "every printf-family format is a literal" \
    "a printf-family call takes a format that is not a literal" python3 tools/check_formats.py
}

# Every fuzz target replays its kept inputs (tests/fixtures/fuzz/<target>: seeds and every
# input that once failed) once, under the sanitizers; the scripts of examples/ are inputs of
# the script readers too. Long fuzzing runs are scripts/fuzz.sh's.
replays() {
  local bin name log seeds=() ok=0 bad=0
  say "fuzz inputs replayed (sanitizers)"
  for bin in build/native-asan/fuzz/*_replay; do
    [[ -x $bin ]] || continue
    name=$(basename "$bin" _replay)
    log=$LOGS/replay-$name.log
    seeds=()
    [[ -d tests/fixtures/fuzz/$name ]] && seeds+=("tests/fixtures/fuzz/$name")
    [[ $name == reader || $name == document ]] && seeds+=(examples)
    if ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1} timeout 600 "$bin" "${seeds[@]}" >"$log" 2>&1; then
      ok=$((ok + 1))
    else
      bad=$((bad + 1))
      tail -n 20 "$log"
      fail "fuzz replay $name: an input fails (log: $log)"
    fi
  done
  passed=$((passed + ok))
  echo "   $ok target(s) replayed their inputs cleanly, $bad failed"
}

main() {
  mkdir -p "$LOGS"
  rm -f "$LOGS"/*.log "$LOGS"/*.json
  say "setup"
  if ! scripts/setup.sh; then
    fail "setup: scripts/setup.sh failed"
  fi
  # A compiler cache makes rebuilds of unchanged sources nearly free, also in another clone
  # or work tree of the project.
  if command -v ccache >/dev/null; then
    CONFIGURE_ARGS=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
    export CCACHE_BASEDIR=$ROOT CCACHE_NOHASHDIR=1
  fi

  checks
  build native
  build native-asan
  build win32

  [[ ${built[native]:-0} == 1 ]] && unit native native build/native/tests/zelko_tests
  [[ ${built[native-asan]:-0} == 1 ]] &&
    ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1} UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1} \
      unit asan native-asan build/native-asan/tests/zelko_tests

  [[ ${built[native-asan]:-0} == 1 ]] && replays

  if [[ ${built[win32]:-0} == 1 ]]; then
    say "Wine desktop"
    if wineenv_start "$ROOT/build/win32"; then
      unit wine win32 wine build/win32/tests/zelko_tests.exe
    else
      fail "wine: the Wine environment did not start"
    fi
    # The end-to-end tests start on a desktop and registry of their own, untouched by the
    # unit tests.
    wineenv_stop
  fi

  e2e

  echo
  if ((${#failures[@]} > 0)); then
    say "failures"
    printf '  %s\n' "${failures[@]}"
  fi
  echo "whole run: $(elapsed "$started")"
  ((pending > 0)) && echo "$pending pending"
  if ((skipped > 0)); then
    echo "$passed passed, $failed failed, $skipped skipped"
  else
    echo "$passed passed, $failed failed"
  fi
  ((failed == 0))
}

main "$@"
