#!/usr/bin/env bash
# shellcheck source-path=SCRIPTDIR
# Runs an example script end to end with the Windows build under Wine, on a private desktop:
#   scripts/example.sh [--time-limit SECONDS] [SCRIPT [ARGUMENTS...]]
# SCRIPT defaults to examples/hello.zks. A run still going after the time limit (default 300 s,
# or $ZELKO_EXAMPLE_TIME_LIMIT; 0 for none) is stopped with the whole Wine session. Prints the
# run's exit code and where its run log went.
set -euo pipefail

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
LIMIT=${ZELKO_EXAMPLE_TIME_LIMIT:-300}
if [[ ${1:-} == --time-limit ]]; then
  [[ ${2:-} =~ ^[0-9]+$ ]] || { echo "--time-limit needs a number of seconds" >&2; exit 2; }
  LIMIT=$2
  shift 2
fi
SCRIPT=$(readlink -f "${1:-$ROOT/examples/hello.zks}")
shift || true
WORK=$ROOT/build/example
APPS=$ROOT/build/win32/tests/apps

say() { echo "== $*"; }

# The Windows name of a Linux path (drive Z: is the Linux root).
win_path() { local p; p=$(readlink -f "$1"); echo "Z:${p//\//\\}"; }

# Arguments joined into one command line: blanks between, double quotes around an argument
# that holds a blank but no quote.
command_line() {
  local arg out=""
  for arg in "$@"; do
    [[ $arg == *" "* && $arg != *'"'* ]] && arg="\"$arg\""
    out+="${out:+ }$arg"
  done
  printf '%s' "$out"
}

# The log file setting, cleaned as the runner cleans it; empty when not set.
log_setting() {
  local value
  value=$(wine "$APPS/reg_query.exe" 'HKCU\Software\Zelko\Logfile' 2>/dev/null | tail -n +2) || true
  value=$(sed -e 's/^[\t\r\n ]*//' -e 's/ *$//' -e 's/^"\(.*\)"$/\1/' <<<"$value")
  printf '%s' "$value"
}

main() {
  [[ -f $SCRIPT ]] || { echo "no script $SCRIPT" >&2; exit 2; }
  say "setup"
  "$ROOT/scripts/setup.sh"

  say "build win32"
  mkdir -p "$ROOT/build"
  # Only what this script runs: the runner, and the helpers that start it and read its log
  # setting.
  if ! { cmake --preset win32 && cmake --build "$ROOT/build/win32" -j2 --target zelko launch reg_query; } \
      >"$ROOT/build/example-build.log" 2>&1; then
    tail -n 30 "$ROOT/build/example-build.log"
    echo "build failed (log: $ROOT/build/example-build.log)" >&2
    exit 1
  fi

  # The runner writes its log beside itself: give it a folder of its own.
  rm -rf "$WORK"
  mkdir -p "$WORK"
  cp "$ROOT/build/win32/zelko.exe" "$WORK/"

  say "Wine desktop"
  # shellcheck source=../tests/e2e/wineenv.sh
  source "$ROOT/tests/e2e/wineenv.sh"
  wineenv_start "$ROOT/build/win32"
  trap wineenv_stop EXIT

  local line code setting log
  line="\"$(win_path "$WORK/zelko.exe")\" $(command_line -r "$(win_path "$SCRIPT")" "$@")"
  printf '%s' "$line" >"$WORK/command-line.txt"
  say "run: zelko.exe $(command_line -r "$SCRIPT" "$@")"
  # The launcher passes the exact command line on and reports the full 32-bit exit code.
  local status=0
  rm -f "$WORK/exit-code.txt"
  (cd "$WORK" && timeout --kill-after=10 "$LIMIT" wine "$APPS/launch.exe" "$WORK/exit-code.txt" \
    "@$WORK/command-line.txt") || status=$?
  if ((status == 124 || status == 137)); then
    echo "time limit of $LIMIT s reached: the run was stopped (a box may have been waiting for an answer)"
  fi
  code=unknown
  [[ -s $WORK/exit-code.txt ]] && code=$(tr -d '\r\n' <"$WORK/exit-code.txt")
  [[ $code =~ ^[0-9]+$ ]] && ((code > 2147483647)) && code=$((code - 4294967296))

  setting=$(log_setting)
  if [[ -n $setting ]]; then
    log=$(winepath -u "$setting" 2>/dev/null || echo "$setting")
  else
    # zelko.exe logs to zelkoLog.txt beside itself
    log=$WORK/zelkoLog.txt
    [[ ! -f $log && -f $WORK/Log.txt ]] && log=$WORK/Log.txt
  fi
  wineenv_stop
  trap - EXIT

  echo
  echo "exit code: $code"
  if [[ -f $log ]]; then
    echo "run log:   $log"
    echo "---- last lines of the run log"
    tail -n 20 "$log" | tr -d '\r'
  else
    echo "run log:   $log (not written: logging is off and no step wrote to it)"
  fi
}

main "$@"
