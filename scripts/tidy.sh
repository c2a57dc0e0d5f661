#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-2-Clause
# clang-tidy with the repository's .clang-tidy (and tests/.clang-tidy for the tests) over all the
# code, in parallel, in two passes that share the jobs:
#   native:  the product's sources (codec, driver, support, ui, platform, formats, host, tools,
#            library, gstreamer) and the tests, from the compile commands of a build configured
#            for it with clang (BUILD_DIR, configured here when missing or older than a
#            CMakeLists.txt);
#   Windows: what only the Windows build compiles, or compiles against the platform's own headers
#            (platform/windows, the DLL entry, ui, the settings program, the Wine test programs),
#            from the compile commands of a mingw-w64 build (BUILD_DIR-mingw64, configured here
#            likewise) and parsed as that compiler does: its target, its C++ library and the
#            mingw-w64 headers, with clang's own built-in headers in place of gcc's.
# Not checked: the benchmarks, generated files, the one-line probe of tests/boundaries (built
# against headers it must not reach). Exit status 1 on any finding, each printed with its check.
#
#   scripts/tidy.sh [BUILD_DIR] [JOBS]   (default: build-tidy, nproc)
set -euo pipefail

cd "$(dirname "$0")/.."
build=${1:-build-tidy}
jobs=${2:-$(nproc)}
windows_build=$build-mingw64
tidy=$(command -v clang-tidy-14 || command -v clang-tidy || true)
if [ -z "$tidy" ]; then
  echo "scripts/tidy.sh: clang-tidy is not installed (scripts/install-deps.sh full)" >&2
  exit 1
fi
mingw=$(command -v x86_64-w64-mingw32-g++-posix || true)
if [ -z "$mingw" ]; then
  echo "scripts/tidy.sh: mingw-w64 is not installed (scripts/install-deps.sh full)" >&2
  exit 1
fi

# Only configured (about a second each when nothing changed): clang-tidy parses the sources
# itself and needs no object file. The include roots and the version header are made at configure
# time.
CC=clang CXX=clang++ cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DOVIDRAX_TESTS=ON \
  -DOVIDRAX_BENCH=OFF -DOVIDRAX_WERROR=OFF -DCMAKE_EXPORT_COMPILE_COMMANDS=ON >/dev/null
cmake -S . -B "$windows_build" -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE="$(pwd)/cmake/mingw-x86_64.cmake" -DOVIDRAX_WERROR=OFF \
  -DCMAKE_EXPORT_COMPILE_COMMANDS=ON >/dev/null

# The files of each pass, each once (the first compile command of a file is the one checked),
# the largest first, so that no long one starts last.
files_of() {
  python3 - "$1/compile_commands.json" "$(pwd)" "$2" <<'PY'
import json, os, re, sys
commands, root, pattern = sys.argv[1], sys.argv[2], re.compile(sys.argv[3])
seen = set()
for entry in json.load(open(commands)):
    path = entry["file"]
    relative = path[len(root) + 1:] if path.startswith(root + "/") else None
    if relative and pattern.match(relative) and path not in seen:
        seen.add(path)
for path in sorted(seen, key=lambda path: -os.path.getsize(path)):
    print(path)
PY
}
mapfile -t native < <(files_of "$build" \
  '(codec|driver|support|ui|platform|formats|host|tools|library|gstreamer)/|tests/(?!boundaries/)')
mapfile -t windows < <(files_of "$windows_build" \
  'platform/windows/|driver/module_entry\.cpp$|ui/|tools/settings/|tests/wine/')
if [ ${#native[@]} -eq 0 ] || [ ${#windows[@]} -eq 0 ]; then
  echo "scripts/tidy.sh: no source file in $build or $windows_build/compile_commands.json" >&2
  exit 1
fi

# The Windows pass parses as the mingw-w64 compiler does: its target and its include search list,
# less gcc's own headers (its intrinsics are gcc built-ins), for which clang's stand in.
# cert-dcl16-c is left out of this pass: mingw-w64's headers write their long constants
# (ICERR_OK, ...) by pasting an l onto the number (__MSABI_LONG), and the check reports each use
# of one, with no place, as a lowercase suffix in our file.
windows_args=(--checks=-cert-dcl16-c --extra-arg=--target="$("$mingw" -dumpmachine)"
  --extra-arg=-nostdinc)
builtins=$(clang -print-resource-dir)/include
while read -r folder; do
  folder=$(realpath "$folder")
  if [[ $folder == */lib/gcc/*/include || $folder == */lib/gcc/*/include-fixed ]]; then
    [ -z "$builtins" ] || windows_args+=(--extra-arg=-isystem"$builtins")
    builtins=
  else
    windows_args+=(--extra-arg=-isystem"$folder")
  fi
done < <("$mingw" -E -x c++ -v - </dev/null 2>&1 |
  sed -n '/^#include <...> search starts here:/,/^End of search list\./{s/^ //p}' | grep -v '^End')

# One file per clang-tidy run, so that a file's findings come out together; --quiet leaves only
# the findings (and the count of warnings suppressed in system headers goes). The Windows files
# first: they take longest each.
check_one() { # PASS FILE
  if [ "$1" = windows ]; then
    local extra
    mapfile -t extra <<<"$TIDY_WINDOWS_ARGS"
    exec "$TIDY" -p "$TIDY_WINDOWS_BUILD" --quiet "${extra[@]}" "$2"
  fi
  exec "$TIDY" -p "$TIDY_NATIVE_BUILD" --quiet "$2"
}
export -f check_one
export TIDY=$tidy TIDY_NATIVE_BUILD=$build TIDY_WINDOWS_BUILD=$windows_build
TIDY_WINDOWS_ARGS=$(printf '%s\n' "${windows_args[@]}")
export TIDY_WINDOWS_ARGS
log=$(mktemp)
trap 'rm -f "$log"' EXIT
status=0
{
  printf 'windows\0%s\0' "${windows[@]}"
  printf 'native\0%s\0' "${native[@]}"
} | xargs -0 -n 2 -P "$jobs" bash -c 'check_one "$@"' check_one >"$log" 2>&1 || status=$?
grep -v -E '^[0-9]+ warnings? (and [0-9]+ errors? )?generated\.$|^Suppressed [0-9]+ warnings|^Use -header-filter' "$log" || true
findings=$(grep -c -E ': (warning|error): ' "$log" || true)
total=$((${#native[@]} + ${#windows[@]}))
if [ "$status" -ne 0 ] || [ "$findings" -ne 0 ]; then
  echo "clang-tidy: $findings findings in $total files (${#native[@]} native, ${#windows[@]} Windows)" >&2
  exit 1
fi
echo "clang-tidy: no findings in $total files (${#native[@]} native, ${#windows[@]} Windows)"
