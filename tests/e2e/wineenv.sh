#!/usr/bin/env bash
# A private Windows desktop for one test run: its own Xvfb display, its own Wine prefix (a copy
# of the build tree's template prefix, so concurrent runs never share one) and one persistent
# wineserver. Nothing is left running once the run is stopped.
#
# Sourced:   source tests/e2e/wineenv.sh
#            wineenv_start [BUILD_DIR]   # exports DISPLAY, WINEPREFIX, WINEDEBUG, WINEDLLOVERRIDES
#            trap wineenv_stop EXIT      # the caller owns its traps
# Executed:  wineenv.sh start [BUILD_DIR]  prints KEY=VALUE lines; the processes stay up
#            wineenv.sh stop RUN_DIR       ends them (RUN_DIR is ZELKO_WINEENV_DIR from start)
#            wineenv.sh template [BUILD_DIR]  only makes sure the template prefix exists
# BUILD_DIR defaults to build/win32; the template lives in BUILD_DIR/wineprefix.

_wineenv_self=$(readlink -f "${BASH_SOURCE[0]}")
_wineenv_repo=$(cd "$(dirname "$_wineenv_self")/../.." && pwd)

_wineenv_note() { echo "wineenv: $*" >&2; }

# The template is made once per build tree, under a lock, and published by a rename so that a
# half-made prefix is never used.
_wineenv_template() {
  local build=$1 tpl=$1/wineprefix fd
  [[ -f $tpl/.zelko-template ]] && return 0
  mkdir -p "$build"
  exec {fd}>"$build/wineprefix.lock"
  flock "$fd"
  if [[ ! -f $tpl/.zelko-template ]]; then
    _wineenv_note "making the Wine prefix $tpl (once per build tree, about 30 s)"
    rm -rf "$tpl" "$tpl.new"
    (
      # shellcheck disable=SC2030
      export WINEPREFIX=$tpl.new WINEDEBUG=-all WINEDLLOVERRIDES="mscoree=;mshtml="
      wineboot -i >/dev/null 2>&1 &&
        wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null 2>&1 &&
        wineserver -w
    ) || { _wineenv_note "wineboot failed"; rm -rf "$tpl.new"; exec {fd}>&-; return 1; }
    touch "$tpl.new/.zelko-template"
    mv "$tpl.new" "$tpl"
  fi
  exec {fd}>&-
}

# Picks a free display number above the ranges people use by hand, and waits until the server
# answers (-displayfd writes the number once it accepts connections).
_wineenv_xvfb() {
  local run=$1 n pid
  for _ in $(seq 1 40); do
    n=$((100 + RANDOM % 400))
    [[ -e /tmp/.X$n-lock || -e /tmp/.X11-unix/X$n ]] && continue
    # -noreset: the server keeps its state (pointer, keyboard) when its last client leaves.
    Xvfb ":$n" -screen 0 1280x1024x24 -nolisten tcp -noreset -displayfd 3 \
      3>"$run/displayfd" </dev/null >"$run/xvfb.log" 2>&1 &
    pid=$!
    for _ in $(seq 1 100); do
      [[ -s $run/displayfd ]] && break
      kill -0 "$pid" 2>/dev/null || break
      sleep 0.1
    done
    if [[ -s $run/displayfd ]] && kill -0 "$pid" 2>/dev/null; then
      echo "$pid" >"$run/xvfb.pid"
      echo ":$n" >"$run/display"
      return 0
    fi
    kill "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
  done
  _wineenv_note "could not start Xvfb (log: $run/xvfb.log)"
  return 1
}

# A run that was killed outright leaves its folder (a whole prefix) behind: remove those whose
# display server is gone, once they are old enough not to be a run that is starting now.
_wineenv_sweep() {
  local run pid
  for run in /tmp/zelko-wine.*; do
    [[ -d $run && -n $(find "$run" -maxdepth 0 -mmin +10) ]] || continue
    pid=$(cat "$run/xvfb.pid" 2>/dev/null)
    [[ -n $pid ]] && kill -0 "$pid" 2>/dev/null && continue
    _wineenv_note "removing $run, left by a run that was killed"
    _wineenv_stop "$run"
  done
}

_wineenv_start() {
  local build=${1:-$_wineenv_repo/build/win32} run
  build=$(readlink -f "$build")
  _wineenv_sweep
  _wineenv_template "$build" || return 1
  run=$(mktemp -d /tmp/zelko-wine.XXXXXX)
  if ! _wineenv_xvfb "$run" || ! cp -a "$build/wineprefix" "$run/prefix"; then
    _wineenv_stop "$run"
    return 1
  fi
  (
    # shellcheck disable=SC2031
    export WINEPREFIX=$run/prefix WINEDEBUG=-all DISPLAY
    DISPLAY=$(cat "$run/display")
    wineserver -p </dev/null >/dev/null 2>&1
    # The first program start of a prefix is slow; take it here rather than in a test.
    wine cmd /c exit </dev/null >/dev/null 2>&1
  )
  echo "ZELKO_WINEENV_DIR=$run"
  echo "DISPLAY=$(cat "$run/display")"
  echo "WINEPREFIX=$run/prefix"
  echo "WINEDEBUG=-all"
  echo "WINEDLLOVERRIDES=mscoree=;mshtml="
}

_wineenv_stop() {
  local run=$1 pid
  [[ -n $run && -d $run ]] || return 0
  if [[ -d $run/prefix ]]; then
    WINEPREFIX=$run/prefix wineserver -k >/dev/null 2>&1
    WINEPREFIX=$run/prefix timeout 10 wineserver -w >/dev/null 2>&1
  fi
  if [[ -f $run/xvfb.pid ]]; then
    pid=$(cat "$run/xvfb.pid")
    kill "$pid" 2>/dev/null
    for _ in $(seq 1 50); do
      kill -0 "$pid" 2>/dev/null || break
      sleep 0.1
    done
    kill -9 "$pid" 2>/dev/null
  fi
  rm -rf "$run"
  return 0
}

wineenv_start() {
  local out key value
  out=$(bash "$_wineenv_self" start "$@") || return 1
  while IFS='=' read -r key value; do
    export "$key=$value"
  done <<<"$out"
}

wineenv_stop() {
  [[ -n ${ZELKO_WINEENV_DIR:-} ]] || return 0
  bash "$_wineenv_self" stop "$ZELKO_WINEENV_DIR"
  unset ZELKO_WINEENV_DIR
}

if [[ ${BASH_SOURCE[0]} == "$0" ]]; then
  case ${1:-} in
    start) shift; _wineenv_start "$@" ;;
    stop) _wineenv_stop "${2:?run folder}" ;;
    template) _wineenv_template "$(readlink -f "${2:-$_wineenv_repo/build/win32}")" ;;
    *) echo "usage: $0 start [BUILD_DIR] | stop RUN_DIR | template [BUILD_DIR]" >&2; exit 2 ;;
  esac
fi
