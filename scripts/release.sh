#!/usr/bin/env bash
# shellcheck source-path=SCRIPTDIR
# Builds the release archives a user downloads:
#   build/release/zelko-<version>-win32.zip     zelko.exe, zelkoc.exe, zelko-spy.exe, the
#                                               documentation, the examples, the
#                                               script schema and editor snippets, licences
#   build/release/zelko-<version>-linux-x86_64.tar.gz   the same for the native build
# The version is the project's (CMakeLists.txt); `zelko --version` prints the same.
set -euo pipefail

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
OUT=$ROOT/build/release
cd "$ROOT"

say() { echo "== $*"; }

"$ROOT/scripts/setup.sh"
version=$(sed -n 's/^project(zelko VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
[[ -n $version ]] || { echo "no version in CMakeLists.txt" >&2; exit 1; }

# Release builds of their own, beside the development builds.
for preset in win32 native; do
  say "build $preset (Release)"
  cmake --preset "$preset" -B "build/release-$preset" -DCMAKE_BUILD_TYPE=Release -DZELKO_TESTS=OFF >/dev/null
  cmake --build "build/release-$preset" -j2 >/dev/null
done

# The licences of what the programs carry linked in: the GCC and mingw-w64 runtimes in the
# Windows build, SQLite and LMDB in the Linux build.
licences() {
  local dir=$1 kind=$2 package
  mkdir -p "$dir/licences"
  cp LICENSE* "$dir/licences/" 2>/dev/null || true
  if [[ $kind == win32 ]]; then
    for package in gcc-mingw-w64-base mingw-w64-common libz-mingw-w64; do
      [[ -f /usr/share/doc/$package/copyright ]] && cp "/usr/share/doc/$package/copyright" "$dir/licences/$package.txt"
    done
  else
    for package in libsqlite3-0 liblmdb0 libstdc++6; do
      [[ -f /usr/share/doc/$package/copyright ]] && cp "/usr/share/doc/$package/copyright" "$dir/licences/$package.txt"
    done
  fi
  return 0
}

common() {
  local dir=$1 build=$2
  mkdir -p "$dir/docs" "$dir/examples" "$dir/editor"
  cp README.md "$dir/"
  cp -r docs/. "$dir/docs/"
  cp examples/*.zks "$dir/examples/"
  cp "$build/reference/zelko.xsd" docs/editor/zelko.code-snippets "$dir/editor/"
}

rm -rf "$OUT"
mkdir -p "$OUT"

say "zelko-$version-win32.zip"
win=$OUT/zelko-$version-win32
mkdir -p "$win"
cp build/release-win32/zelko.exe build/release-win32/zelkoc.exe build/release-win32/zelko-spy.exe "$win/"
common "$win" build/release-win32
licences "$win" win32
(cd "$OUT" && python3 -m zipfile -c "zelko-$version-win32.zip" "zelko-$version-win32")

say "zelko-$version-linux-x86_64.tar.gz"
lin=$OUT/zelko-$version-linux-x86_64
mkdir -p "$lin/bin"
cp build/release-native/zelko build/release-native/zelkoc "$lin/bin/"
common "$lin" build/release-native
licences "$lin" native
tar -C "$OUT" -czf "$OUT/zelko-$version-linux-x86_64.tar.gz" "zelko-$version-linux-x86_64"

say "check"
got=$("$lin/bin/zelko" --version)
[[ $got == "zelko $version" ]] || { echo "the native runner says '$got', not 'zelko $version'" >&2; exit 1; }
ls -l "$OUT"/*.zip "$OUT"/*.tar.gz
