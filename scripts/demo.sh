#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-2-Clause
# The main job, end to end on real clips: each clip from media/ is turned into a YUV4MPEG2 stream
# by vpxdec, compressed into an AVI file by the ovidrax tool, shown with `ovidrax info`, decoded
# back, checked bit-exact (with cmp and with `ovidrax verify`), and summed up with its size,
# compression ratio and speed.
# Usage: scripts/demo.sh BUILD_DIR (as make demo calls it: scripts/demo.sh build)
# DEMO_FRAMES=N limits the screen recording to N frames (default 150; the launch clip is whole).
set -euo pipefail
build_dir=${1:-build}
root=$(cd "$(dirname "$0")/.." && pwd)
case $build_dir in
  /*) tool="$build_dir/tools/ovidrax" ;;
  *) tool="$PWD/$build_dir/tools/ovidrax" ;;
esac
media="$root/media"
[ -f "$media/launch.webm" ] || media="$root/../shared/media"
screen_frames=${DEMO_FRAMES:-150}

if [ ! -x "$tool" ]; then
  echo "$tool not found: build first (make build)" >&2
  exit 1
fi
if ! command -v vpxdec >/dev/null; then
  echo "vpxdec not found: install the Debian package vpx-tools (make deps)" >&2
  exit 1
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/ovidrax-demo.XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"
exec 2>&1 # the tool's own summary lines (standard error) in order with the rest

now() { date +%s.%N; }
# seconds between two "now" readings, and a rate of COUNT per those seconds
elapsed() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", b - a }'; }
rate() { awk -v n="$1" -v s="$2" 'BEGIN { printf "%.1f", (s > 0 ? n / s : 0) }'; }
megabytes() { awk -v b="$1" 'BEGIN { printf "%.1f", b / 1e6 }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
step() { printf '\n== %s\n' "$*"; }

summary=()
demo_clip() {
  local name=$1 limit=$2
  local y4m="$name.y4m" avi="$name.avi" back="$name.back.y4m"
  local limit_args=() what="all frames"
  if [ "$limit" -gt 0 ]; then
    limit_args=(--limit="$limit")
    what="first $limit frames"
  fi

  step "$name.webm ($what) to YUV4MPEG2 with vpxdec"
  echo "vpxdec ${limit_args[*]:+${limit_args[*]} }-o $name.y4m $name.webm"
  vpxdec "${limit_args[@]}" -o "$y4m" "$media/$name.webm"
  head -n 1 "$y4m"

  step "ovidrax encode $name.y4m $name.avi --motion"
  local t0 t1 t2 t3
  t0=$(now)
  "$tool" encode "$y4m" "$avi" --motion
  t1=$(now)

  step "ovidrax info $name.avi"
  "$tool" info "$avi"

  step "ovidrax decode $name.avi $name.back.y4m, then cmp against the source"
  t2=$(now)
  "$tool" decode "$avi" "$back"
  t3=$(now)
  cmp "$y4m" "$back"
  echo "identical: the decoded stream is the source, byte for byte"

  step "ovidrax verify $name.avi $name.y4m"
  "$tool" verify "$avi" "$y4m"

  local frames source_bytes avi_bytes width height yuy2_bytes
  frames=$("$tool" info "$avi" | awk '/^frames:/ { print $2 }')
  width=$(head -n 1 "$y4m" | tr ' ' '\n' | sed -n 's/^W//p')
  height=$(head -n 1 "$y4m" | tr ' ' '\n' | sed -n 's/^H//p')
  source_bytes=$(stat -c %s "$y4m")
  avi_bytes=$(stat -c %s "$avi")
  yuy2_bytes=$((frames * width * height * 2))
  local enc dec
  enc=$(elapsed "$t0" "$t1")
  dec=$(elapsed "$t2" "$t3")
  summary+=("$(printf '%-11s %4sx%-4s %4s frames  y4m %7s MB -> avi %7s MB  ratio %5s (%5s against YUY2)  encode %6s fps  decode %6s fps' \
    "$name" "$width" "$height" "$frames" "$(megabytes "$source_bytes")" "$(megabytes "$avi_bytes")" \
    "$(ratio "$source_bytes" "$avi_bytes")" "$(ratio "$yuy2_bytes" "$avi_bytes")" \
    "$(rate "$frames" "$enc")" "$(rate "$frames" "$dec")")")
}

start=$(now)
demo_clip launch 0
demo_clip screencast "$screen_frames"
finish=$(now)

step "summary (lossless: every decoded frame equals its source; $(nproc) threads)"
printf '%s\n' "${summary[@]}"
echo "The ratio is against the 4:2:0 YUV4MPEG2 source and against the YUY2 pictures the codec codes."
echo "demo time: $(elapsed "$start" "$finish") s"
