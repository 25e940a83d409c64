#!/usr/bin/env bash
# Installs everything the builds and the tests need on a Debian 12 machine, from Debian's
# packages only. Safe to run again: when everything is there it returns at once, without apt.
#   scripts/setup.sh          what the builds, the tests and the examples need
#   scripts/setup.sh --bench  also what only the benchmarks need: the libraries they compare
#                             against, and the Google Benchmark sources that the Windows
#                             benchmark build (preset win32-bench) compiles
set -euo pipefail

PACKAGES=(
  cmake ninja-build g++ ccache
  clang libclang-rt-14-dev
  g++-mingw-w64-i686 libz-mingw-w64-dev
  wine wine32:i386 wine64 xvfb x11-utils
  googletest libgtest-dev libbenchmark-dev
  libsqlite3-dev sqlite3 zlib1g-dev libpugixml-dev libmuparser-dev
  liblmdb-dev lmdb-utils python3-lmdb
  python3 hyperfine socat libxml2-utils
  qpdf poppler-utils
  unixodbc libsqliteodbc libsqliteodbc:i386 libodbcinst2:i386
  postgresql odbc-postgresql
  python3-xlrd libreoffice-calc-nogui
)
# Only the benchmarks compare against these (scripts/setup.sh --bench).
BENCH_PACKAGES=(libxlsxwriter-dev libopencv-dev libhpdf-dev)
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

# Source packages come from the same place as the machine's binary packages: the first
# "deb" entry of its own package sources is repeated as "deb-src".
add_deb_src() {
  if grep -qs '^Types:.*deb-src' /etc/apt/sources.list.d/*.sources 2>/dev/null ||
     grep -qs '^deb-src ' /etc/apt/sources.list /etc/apt/sources.list.d/*.list 2>/dev/null; then
    return 0
  fi
  local stanza line
  stanza=$(awk 'BEGIN{RS=""} /(^|\n)Types:[^\n]*deb( |$|\n)/ {print; exit}' /etc/apt/sources.list.d/*.sources 2>/dev/null || true)
  if [[ -n $stanza ]]; then
    say "adding deb-src beside the machine's first package source ($DEB_SRC_LIST)"
    sed -e 's/^Types:.*/Types: deb-src/' -e '/^#/d' <<<"$stanza" >"$DEB_SRC_LIST"
    return 0
  fi
  line=$(grep -hs '^deb ' /etc/apt/sources.list /etc/apt/sources.list.d/*.list | head -n 1 || true)
  if [[ -z $line ]]; then
    say "no package source found to take source packages from" >&2
    return 1
  fi
  say "adding deb-src beside the machine's first package source (${DEB_SRC_LIST%.sources}.list)"
  echo "deb-src ${line#deb }" >"${DEB_SRC_LIST%.sources}.list"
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
  local missing want_bench=0
  if [[ ${1:-} == --bench ]]; then
    want_bench=1
    PACKAGES+=("${BENCH_PACKAGES[@]}")
  fi
  missing=$(missing_packages | tr '\n' ' ')
  missing=${missing% }
  if [[ -z $missing ]] && has_i386 && { ((want_bench == 0)) || has_benchmark_src; }; then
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
  ((want_bench == 0)) || has_benchmark_src || add_deb_src
  say "apt-get update"
  apt_retry update -qq
  if [[ -n $missing ]]; then
    say "installing: $missing"
    # shellcheck disable=SC2086
    apt_retry install -y -q $missing
  fi
  ((want_bench == 0)) || has_benchmark_src || fetch_benchmark_src
  say "done"
}

main "$@"
