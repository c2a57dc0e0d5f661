#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-2-Clause
# The golden files: OVRX clips made once and kept, with the SHA-256 of every file and of every
# decoded output in SHA256SUMS. Each clip is decoded (the pictures must hash as recorded; for the
# YUV sources that is the source itself) and its source is coded again, on one thread and on
# several (the file must come out byte for byte the same). A change that alters any of them
# changes the compressed format, and every file written before it would no longer decode as it
# did: such a change says so, and the files are made again on purpose (see README.md here).
#
# Usage: golden_test.sh TOOL [RUNNER...]   e.g. golden_test.sh build/tools/ovidrax
#        or golden_test.sh ovidrax.exe wine (Windows tool: the run uses relative names only)
# Prints a line per check and "N passed, N failed"; exits 1 on any failure.
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
tool=$1
shift
runner=("$@")
work=$(mktemp -d "${TMPDIR:-/tmp}/ovidrax-golden-XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
# The codec's own settings must not decide anything: every case names --motion.
export XDG_CONFIG_HOME=$work/config

# clip | source | encode options | decoded as
cases=(
  "launch_420_32x18_motion.avi|launch_420_32x18.y4m|--motion|y4m"
  "launch_64x36.avi|launch_64x36.yuy2|--size 64x36 --rate 30000/1001 --motion=0|yuy2"
  "launch_30x17_ensure.avi|launch_30x17.uyvy|--size 30x17 --rate 25 --ensure|uyvy"
  "sunset_38x21_motion.avi|sunset_38x21.ppm|--rate 10 --motion|ppm"
  "seeding_480x270_segments.avi|seeding_480x270.yuy2|--size 480x270 --motion=0 --segment-limit 65536|yuy2"
)

passed=0
failed=0
check() { # what, then the command that must succeed
  local what=$1
  shift
  if "$@" >"$work/out.txt" 2>&1; then
    passed=$((passed + 1))
    echo "PASS $what"
  else
    failed=$((failed + 1))
    echo "FAIL $what"
    sed 's/^/    /' "$work/out.txt"
  fi
}
recorded() { awk -v n="$1" '$2 == n || $2 == "*" n { print $1 }' "$here/SHA256SUMS"; }
hash_is() { # file, recorded name
  local want
  want=$(recorded "$2")
  [ -n "$want" ] || { echo "no hash recorded for $2"; return 1; }
  [ "$(sha256sum <"$1" | cut -d' ' -f1)" = "$want" ] || { echo "$1 does not hash as $2"; return 1; }
}
ovidrax() { "${runner[@]}" "$tool" "$@"; }

same_as_committed() { hash_is "$here/$1" "$1" && hash_is "$here/$2" "$2"; }
coded_again() { # source, clip, threads, options...
  local source=$1 clip=$2 threads=$3
  shift 3
  rm -f again.avi && ovidrax encode "$source" again.avi "$@" --threads "$threads" --quiet &&
    cmp again.avi "$clip"
}
decoded() { # clip, kind, threads
  rm -f "decoded.$2" && ovidrax decode "$1" "decoded.$2" --threads "$3" --quiet &&
    hash_is "decoded.$2" "$1.$2"
}

for entry in "${cases[@]}"; do
  IFS='|' read -r clip source options kind <<<"$entry"
  read -r -a words <<<"$options"
  cp "$here/$clip" "$here/$source" .
  check "$clip and $source are the committed files" same_as_committed "$clip" "$source"
  for threads in 1 4; do
    check "$clip coded again from $source, threads $threads" \
      coded_again "$source" "$clip" "$threads" "${words[@]}"
    check "$clip decoded as $kind, threads $threads" decoded "$clip" "$kind" "$threads"
  done
  rm -f "$clip" "$source" again.avi "decoded.$kind"
done
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
