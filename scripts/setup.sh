#!/usr/bin/env bash
# Installs everything the builds and the tests need on a Debian 12 machine, from Debian's
# packages only. Safe to run again: when everything is there it returns at once, without apt.
set -euo pipefail

PACKAGES=(
  cmake ninja-build g++ ccache
  clang libclang-rt-14-dev
  g++-mingw-w64-i686 libz-mingw-w64-dev
  wine wine32:i386 wine64 xvfb x11-utils
  googletest libgtest-dev libbenchmark-dev
  libsqlite3-dev sqlite3 zlib1g-dev libpugixml-dev libmuparser-dev
  python3 hyperfine socat
  qpdf poppler-utils libhpdf-dev
  unixodbc libsqliteodbc libsqliteodbc:i386
)
BENCHMARK_SRC=${ZELKO_BENCHMARK_SRC:-/usr/src/benchmark}
DEB_SRC_LIST=/etc/apt/sources.list.d/debian-src.sources

say() { echo "setup: $*"; }

missing_packages() {
  local p
  for p in "${PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}\n' "$p" 2>/dev/null | grep -q '^install ok installed$' || echo "$p"
  done
}

has_i386() { dpkg --print-foreign-architectures | grep -qx i386; }
has_benchmark_src() { [[ -f $BENCHMARK_SRC/CMakeLists.txt ]]; }

LOG=/tmp/zelko-setup.log

# apt and dpkg hold locks while another client (or an unattended upgrade) runs; wait for them.
# apt's chatter goes to the log, which is shown when apt gives up.
apt_retry() {
  local try
  for try in 1 2 3 4 5 6; do
    if DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=120 "$@" >>"$LOG" 2>&1; then
      return 0
    fi
    say "apt-get $1 failed (try $try), retrying in 10 s"
    sleep 10
  done
  tail -n 30 "$LOG" >&2
  say "apt-get $1 failed; full output in $LOG" >&2
  return 1
}

add_deb_src() {
  if grep -qs '^Types:.*deb-src' /etc/apt/sources.list.d/*.sources 2>/dev/null ||
     grep -qs '^deb-src ' /etc/apt/sources.list /etc/apt/sources.list.d/*.list 2>/dev/null; then
    return 0
  fi
  say "adding a deb-src entry for bookworm main ($DEB_SRC_LIST)"
  cat > "$DEB_SRC_LIST" <<'SRC'
Types: deb-src
URIs: http://deb.debian.org/debian
Suites: bookworm
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
SRC
}

# The Windows build compiles Google Benchmark from source: Debian ships it for the host only.
fetch_benchmark_src() {
  local work tarballs
  work=$(mktemp -d)
  say "fetching Google Benchmark sources into $BENCHMARK_SRC"
  (cd "$work" && apt_retry source --download-only benchmark)
  tarballs=("$work"/benchmark_*.orig.tar.*)
  mkdir -p "$BENCHMARK_SRC"
  tar -xf "${tarballs[0]}" -C "$BENCHMARK_SRC" --strip-components=1
  rm -rf "$work"
}

main() {
  local missing
  missing=$(missing_packages | tr '\n' ' ')
  missing=${missing% }
  if [[ -z $missing ]] && has_i386 && has_benchmark_src; then
    say "everything is installed"
    return 0
  fi
  if [[ $(id -u) -ne 0 ]]; then
    say "must run as root to install: ${missing:-benchmark sources}" >&2
    return 1
  fi
  : >"$LOG"
  if ! has_i386; then
    say "enabling the i386 architecture"
    dpkg --add-architecture i386
  fi
  has_benchmark_src || add_deb_src
  say "apt-get update"
  apt_retry update -qq
  if [[ -n $missing ]]; then
    say "installing: $missing"
    # shellcheck disable=SC2086
    apt_retry install -y -q $missing
  fi
  has_benchmark_src || fetch_benchmark_src
  say "done"
}

main "$@"
