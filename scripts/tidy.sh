#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-2-Clause
# clang-tidy with the repository's .clang-tidy over the product's own sources (codec, driver,
# support, ui, platform, formats, host, tools, library, gstreamer: what the native build compiles
# of them), in parallel, from the compile commands of a build configured for it with clang
# (build-tidy/, configured here when missing or older than a CMakeLists.txt). Tests, benchmarks
# and generated files are not checked. Exit status 1 on any finding, each printed with its check.
#
#   scripts/tidy.sh [BUILD_DIR] [JOBS]   (default: build-tidy, nproc)
set -euo pipefail

cd "$(dirname "$0")/.."
build=${1:-build-tidy}
jobs=${2:-$(nproc)}
tidy=$(command -v clang-tidy-14 || command -v clang-tidy || true)
if [ -z "$tidy" ]; then
  echo "scripts/tidy.sh: clang-tidy is not installed (scripts/install-deps.sh full)" >&2
  exit 1
fi

# Only configured: clang-tidy parses the sources itself and needs no object file. The include
# roots and the version header are made at configure time.
if [ ! -f "$build/compile_commands.json" ] ||
  [ -n "$(find . -name CMakeLists.txt -newer "$build/compile_commands.json" -not -path './build*' | head -1)" ]; then
  CC=clang CXX=clang++ cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DOVIDRAX_TESTS=OFF \
    -DOVIDRAX_BENCH=OFF -DOVIDRAX_WERROR=OFF -DCMAKE_EXPORT_COMPILE_COMMANDS=ON >/dev/null
fi

root=$(pwd)
mapfile -t files < <(python3 - "$build/compile_commands.json" "$root" <<'PY'
import json, re, sys
commands, root = sys.argv[1], sys.argv[2]
product = re.compile(r"(codec|driver|support|ui|platform|formats|host|tools|library|gstreamer)/")
seen = set()
for entry in json.load(open(commands)):
    path = entry["file"]
    relative = path[len(root) + 1:] if path.startswith(root + "/") else None
    if relative and product.match(relative) and path not in seen:
        seen.add(path)
        print(path)
PY
)
if [ ${#files[@]} -eq 0 ]; then
  echo "scripts/tidy.sh: no source file in $build/compile_commands.json" >&2
  exit 1
fi

# One file per clang-tidy run, so that a file's findings come out together; --quiet leaves only
# the findings (and the count of warnings suppressed in system headers goes).
log=$(mktemp)
trap 'rm -f "$log"' EXIT
status=0
printf '%s\n' "${files[@]}" |
  xargs -P "$jobs" -n 1 "$tidy" -p "$build" --quiet >"$log" 2>&1 || status=$?
grep -v -E '^[0-9]+ warnings? (and [0-9]+ errors? )?generated\.$|^Suppressed [0-9]+ warnings|^Use -header-filter' "$log" || true
findings=$(grep -c -E ': (warning|error): ' "$log" || true)
if [ "$status" -ne 0 ] || [ "$findings" -ne 0 ]; then
  echo "clang-tidy: $findings findings in ${#files[@]} files" >&2
  exit 1
fi
echo "clang-tidy: no findings in ${#files[@]} files"
