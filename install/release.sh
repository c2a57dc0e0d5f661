#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-2-Clause
# Builds the Windows release into one folder: the package of install/package.sh (the setup
# program, the portable DLLs ovidrax32.dll and ovidrax64.dll with ovidrax.inf and install.cmd, the
# settings program, the documentation page ovidrax.html, LICENSE.txt, readme.txt), the tool
# ovidrax.exe of both widths (win64/, win32/), the README with its pictures, and SHA256SUMS over
# every file, checked at the end (sha256sum -c SHA256SUMS in the folder checks it again).
#   install/release.sh [OUT_FOLDER]     (default build-release/ovidrax-VERSION-windows)
# The default folder is made afresh; an OUT_FOLDER named here must be new or empty. Builds in
# build-mingw64 and build-mingw32 (OVIDRAX_WIN64_DIR and OVIDRAX_WIN32_DIR move them) with JOBS
# jobs. Needs the mingw-w64 compilers, makensis and Wine (scripts/install-deps.sh).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
jobs=${JOBS:-$(nproc)}
win64=${OVIDRAX_WIN64_DIR:-$root/build-mingw64}
win32=${OVIDRAX_WIN32_DIR:-$root/build-mingw32}
version=$(sed -n 's/^project(ovidrax VERSION \([0-9]*\.[0-9]*\.[0-9]*\).*/\1/p' "$root/CMakeLists.txt")
out=${1:-$root/build-release/ovidrax-$version-windows}

# The default folder is ours and made afresh; a folder named on the command line must be new or
# empty, as nothing in it is ours to replace.
if [ $# -eq 0 ]; then
  rm -rf "$out"
elif [ -e "$out" ] && { [ ! -d "$out" ] || [ -n "$(ls -A "$out")" ]; }; then
  echo "$0: $out exists and is not an empty folder: choose another one" >&2
  exit 1
fi

for tree in "$win64:mingw-x86_64" "$win32:mingw-i686"; do
  dir=${tree%:*}
  echo "release: building $dir"
  cmake -S "$root" -B "$dir" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$root/cmake/${tree##*:}.cmake" >"$dir.configure.log" 2>&1 ||
    { cat "$dir.configure.log" >&2; exit 1; }
  cmake --build "$dir" -j "$jobs" --target ovidrax ovidrax_tool ovidrax_settings >"$dir.build.log" 2>&1 ||
    { tail -50 "$dir.build.log" >&2; exit 1; }
done

echo "release: the package (setup program, uninstaller made under Wine)"
mkdir -p "$out"
out=$(cd "$out" && pwd)
"$root/install/package.sh" "$out" "$win64/bin" "$win32/bin"
mkdir -p "$out/win64" "$out/win32" "$out/docs"
cp "$win64/bin/ovidrax.exe" "$out/win64/"
cp "$win32/bin/ovidrax.exe" "$out/win32/"
cp "$root/README.md" "$out/"
cp "$root"/docs/*.png "$out/docs/"

(
  cd "$out"
  find . -type f ! -name SHA256SUMS | sed 's|^\./||' | LC_ALL=C sort | xargs -d '\n' sha256sum >SHA256SUMS
  sha256sum --check --quiet SHA256SUMS
)
echo "release: $out ($(wc -l <"$out/SHA256SUMS") files, SHA256SUMS checked)"
