#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-2-Clause
# Runs the codec's Windows builds in a real host: Wine with the platform's own compression
# manager. Builds the 64-bit and 32-bit trees (build-mingw64, build-mingw32), makes a fresh Wine
# prefix inside build-mingw64, puts the Windows package together (install/package.sh), installs
# both DLLs into the prefix with its install.cmd (system32 and syswow64, vidc.OVRX in both registry
# views) and runs, for both architectures, every program built from tests/wine/*_wine_test.cpp,
# then every script tests/wine/*_wine_test.sh. codec_wine_test runs once more at each lower kernel
# level of the codec (OVIDRAX_CPU=scalar, sse2, avx2).
#
# Names containing "_display_" run under a virtual X display (Xvfb), all others without a display;
# the Wine server is stopped between the two. Every program and script exits 0 on pass. Scripts get
# WINEPREFIX, OVIDRAX_WINE (the wine command), OVIDRAX_WINE64 (the loader that starts built-in
# programs such as cmd as 64-bit ones), OVIDRAX_WIN64_BIN and OVIDRAX_WIN32_BIN (folders with the
# built .exe and .dll), OVIDRAX_PACKAGE (the Windows package folder), OVIDRAX_NATIVE_BIN (the
# native build folder), OVIDRAX_ARTEFACTS (a folder for logs and screenshots) and OVIDRAX_VERSION
# (the project's version, "1.3.1", as CMake generated it into the 64-bit tree). Scripts that
# change the installation leave the codec installed again.
#
# OVIDRAX_WIN64_DIR, OVIDRAX_WIN32_DIR and OVIDRAX_NATIVE_DIR move the three build trees;
# OVIDRAX_WINE_ONLY=TEXT runs only the tests whose file names contain TEXT.
#
# Prints a line "== ..." when each step starts (the builds, the prefix, each phase of tests), a
# line per test ("NAME (win64) ... PASS", its name when it starts), and, last,
# "N passed, N failed"; exits non-zero on any failure.
set -uo pipefail

root=$(cd "$(dirname "$0")/../.." && pwd)
cd "$root"
jobs=${JOBS:-$(nproc)}
win64=${OVIDRAX_WIN64_DIR:-$root/build-mingw64}
win32=${OVIDRAX_WIN32_DIR:-$root/build-mingw32}
native=${OVIDRAX_NATIVE_DIR:-$root/build}
only=${OVIDRAX_WINE_ONLY:-}
artefacts=$win64/wine-artefacts
per_test_timeout=${OVIDRAX_WINE_TIMEOUT:-240}

die() {
  echo "wine tests: $*" >&2
  echo "0 passed, 1 failed"
  exit 1
}

for tool in wine wineboot wineserver Xvfb xwd convert makensis; do
  command -v "$tool" >/dev/null || die "$tool is not installed (run scripts/install-deps.sh)"
done

# Every test program is built (the scripts run some of them too: avi_tool_wine_test.sh runs
# avi_library_wine_test.exe); only those the filter names are run as tests of their own.
programs=()
built_programs=()
for source in tests/wine/*_wine_test.cpp; do
  [ -e "$source" ] || continue
  built_programs+=("$(basename "$source" .cpp)")
  [ -z "$only" ] || [[ $(basename "$source") == *$only* ]] || continue
  programs+=("$(basename "$source" .cpp)")
done
scripts=()
for script in tests/wine/*_wine_test.sh; do
  [ -e "$script" ] || continue
  [ -z "$only" ] || [[ $(basename "$script") == *$only* ]] || continue
  scripts+=("$script")
done

# Both trees: the DLL, the tool (ovidrax.exe), every test program, the dialog and version probes and
# the host-flags program (which the scripts run under other names and from other folders).
build_tree() {
  local dir=$1 toolchain=$2
  cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=Release -DCMAKE_TOOLCHAIN_FILE="$root/cmake/$toolchain" \
    -DOVIDRAX_WERROR="${OVIDRAX_WERROR:-ON}" \
    >"$dir.configure.log" 2>&1 || { cat "$dir.configure.log" >&2; return 1; }
  cmake --build "$dir" -j "$jobs" \
    --target ovidrax ovidrax_tool ovidrax_settings dialog_probe version_probe host_flags_wine_test "${built_programs[@]}" \
    >"$dir.build.log" 2>&1 ||
    { tail -50 "$dir.build.log" >&2; return 1; }
}
mkdir -p "$win64" "$win32"
echo "== building the Windows DLLs, ovidrax.exe and the test programs (mingw-w64, both widths)"
build_tree "$win64" mingw-x86_64.cmake || die "the 64-bit build failed"
build_tree "$win32" mingw-i686.cmake || die "the 32-bit build failed"

# A fresh prefix: no dialogs for the browser and .NET stand-ins, no debug chatter, and no menu
# entries on this machine's own desktop for the Start-menu shortcuts setup makes.
export WINEPREFIX=$win64/wine-prefix
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml,winemenubuilder.exe="
export WINEARCH=win64
unset DISPLAY WAYLAND_DISPLAY
echo "== a fresh Wine prefix, and the codec installed into it with install.cmd"
wineserver -k >/dev/null 2>&1 || true
rm -rf "$WINEPREFIX" "$artefacts"
mkdir -p "$artefacts"
wineboot -i >"$artefacts/wineboot.log" 2>&1 || die "wineboot failed (see $artefacts/wineboot.log)"
wineserver -w

# The loader of 64-bit Wine programs: "wine" starts built-in programs such as cmd as 32-bit ones.
wine64=$(command -v wine64 || echo /usr/lib/wine/wine64)
[ -x "$wine64" ] || die "no 64-bit Wine loader (wine64)"
# The codec installed as a user installs it: the Windows package folder and its install.cmd,
# from the 64-bit command interpreter (system32 and syswow64, vidc.OVRX in both registry views).
package=$win64/package
rm -rf "$package"
{
  wine reg add 'HKCU\Software\Wine\X11 Driver' /v Decorated /d N /f &&
    install/package.sh "$package" "$win64/bin" "$win32/bin" &&
    (cd "$package" && "$wine64" cmd /c install.cmd)
} >"$artefacts/install.log" 2>&1 || die "installing into the prefix failed (see $artefacts/install.log)"
# Wine's own fonts (fonts-wine) into the prefix's font folder, where its window frames find
# Marlett for the caption buttons; without them the close box shows a plain letter.
for font in /usr/share/wine/fonts/*.ttf; do
  [ -e "$font" ] && cp "$font" "$WINEPREFIX/drive_c/windows/Fonts/"
done

export OVIDRAX_WINE=wine
export OVIDRAX_WINE64=$wine64
export OVIDRAX_PACKAGE=$package
export OVIDRAX_WIN64_BIN=$win64/bin
export OVIDRAX_WIN32_BIN=$win32/bin
export OVIDRAX_NATIVE_BIN=$native
export OVIDRAX_ARTEFACTS=$artefacts
OVIDRAX_VERSION=$(sed -n 's/^#define OVIDRAX_VERSION_STRING "\(.*\)"$/\1/p' "$win64/generated/ovidrax_version.h")
export OVIDRAX_VERSION
[ -n "$OVIDRAX_VERSION" ] || die "no version in $win64/generated/ovidrax_version.h"

passed=0
failed=0
# The test's name when it starts, and its outcome on the same line when it ends.
starting() {
  printf '%s ... ' "$1"
}
report() {
  local ok=$1 log=$3
  if [ "$ok" -eq 0 ]; then
    passed=$((passed + 1))
    echo "PASS"
  else
    failed=$((failed + 1))
    echo "FAIL (log: $log)"
    sed 's/^/    /' "$log" | tail -40
  fi
}

# Runs the programs and scripts of one phase: "display" names or the others.
run_phase() {
  local phase=$1 name arch bin log
  for name in "${programs[@]}"; do
    case $name in *_display_*) [ "$phase" = display ] || continue ;; *) [ "$phase" = plain ] || continue ;; esac
    # The codec round trips also at every lower kernel level (OVIDRAX_CPU, read by the DLL).
    levels=(best)
    [ "$name" = codec_wine_test ] && levels=(best scalar sse2 avx2)
    for arch in 64 32; do
      bin=$win64/bin
      [ "$arch" = 32 ] && bin=$win32/bin
      for level in "${levels[@]}"; do
        if [ "$level" = best ]; then
          log=$artefacts/$name-win$arch.log
          starting "$name (win$arch)"
          (cd "$bin" && timeout "$per_test_timeout" wine "./$name.exe") >"$log" 2>&1
          report $? "$name (win$arch)" "$log"
        else
          log=$artefacts/$name-win$arch-cpu_$level.log
          starting "$name (win$arch, OVIDRAX_CPU=$level)"
          (cd "$bin" && OVIDRAX_CPU=$level timeout "$per_test_timeout" wine "./$name.exe") >"$log" 2>&1
          report $? "$name (win$arch, OVIDRAX_CPU=$level)" "$log"
        fi
      done
    done
  done
  for script in "${scripts[@]}"; do
    name=$(basename "$script" .sh)
    case $name in *_display_*) [ "$phase" = display ] || continue ;; *) [ "$phase" = plain ] || continue ;; esac
    log=$artefacts/$name.log
    starting "$name"
    timeout "$per_test_timeout" bash "$script" >"$log" 2>&1
    report $? "$name" "$log"
  done
}

echo "== the Wine tests without a display"
run_phase plain
wineserver -k >/dev/null 2>&1 || true
wineserver -w >/dev/null 2>&1 || true

# A display of our own: the first free number from 90 on.
display=90
while [ -e "/tmp/.X11-unix/X$display" ] || [ -e "/tmp/.X$display-lock" ]; do display=$((display + 1)); done
Xvfb ":$display" -screen 0 1024x768x24 -nolisten tcp >"$artefacts/xvfb.log" 2>&1 &
xvfb_pid=$!
for _ in $(seq 50); do
  [ -e "/tmp/.X11-unix/X$display" ] && break
  sleep 0.1
done
if [ -e "/tmp/.X11-unix/X$display" ]; then
  export DISPLAY=:$display
  echo "== the Wine tests on a virtual display (Xvfb :$display)"
  run_phase display
  wineserver -k >/dev/null 2>&1 || true
  wineserver -w >/dev/null 2>&1 || true
else
  failed=$((failed + 1))
  echo "FAIL virtual display :$display did not start (log: $artefacts/xvfb.log)"
fi
kill "$xvfb_pid" 2>/dev/null
wait "$xvfb_pid" 2>/dev/null

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
