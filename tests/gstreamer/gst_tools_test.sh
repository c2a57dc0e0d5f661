#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-2-Clause
# ovidraxdec through GStreamer's own programs, on clips the tool makes from media/launch.webm:
# gst-inspect-1.0 shows it, its output formats, licence and origin; filesrc ! avidemux ! ovidraxdec ! filesink gives byte for byte what
# "ovidrax decode" gives as raw YUY2, for a key-frame and a delta clip; playbin with a fake video
# sink plays a clip to its end; gst-discoverer-1.0 finds the stream decodable.
# OVIDRAX_GST_PAST_4GIB=1 also checks a file past 4 GB (about 4.5 GB, and twice 2.3 GB of output).
#   gst_tools_test.sh PLUGIN_FOLDER OVIDRAX_PROGRAM
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
plugins=$1
ovidrax=$2
work=$(mktemp -d /tmp/ovidrax-gst-XXXXXX)
trap 'rm -rf "$work"' EXIT
export GST_PLUGIN_PATH=$plugins
export GST_REGISTRY=$work/registry.bin
failures=0
fail() {
  echo "FAIL $*"
  failures=$((failures + 1))
}

echo "== gst-inspect-1.0"
inspect=$(gst-inspect-1.0 ovidraxdec 2>&1)
grep -q "Rank *primary" <<<"$inspect" || fail "ovidraxdec is not shown with rank primary"
grep -q "fourcc: 1481791055" <<<"$inspect" || fail "its sink caps do not take OVRX"
grep -q "format: { (string)YUY2, (string)UYVY, (string)BGR, (string)BGRx }" <<<"$inspect" ||
  fail "its source caps are not YUY2 first, then UYVY, BGR and BGRx"
grep -q "License *BSD" <<<"$inspect" || fail "the plugin does not name its licence"
grep -q "Origin URL *[a-z]*://.*/README.md" <<<"$inspect" || fail "the plugin names no origin"

echo "== clips"
vpxdec --limit=70 -o "$work/clip.y4m" "$root/media/launch.webm" 2>/dev/null || fail "vpxdec"
"$ovidrax" encode "$work/clip.y4m" "$work/key.avi" --quiet || fail "encode key"
"$ovidrax" encode "$work/clip.y4m" "$work/delta.avi" --motion --quiet || fail "encode delta"

# gst-launch-1.0's raw output of a clip against the tool's.
same_as_tool() { # CLIP
  gst-launch-1.0 -q filesrc location="$1" ! avidemux ! ovidraxdec ! \
    filesink location="$1.gst.yuy2" || fail "gst-launch-1.0 on $1"
  "$ovidrax" decode "$1" "$1.tool.yuy2" --quiet || fail "ovidrax decode $1"
  cmp -s "$1.gst.yuy2" "$1.tool.yuy2" || fail "$1: the element's output differs from the tool's"
  [ -s "$1.gst.yuy2" ] || fail "$1: no output"
  echo "$(basename "$1"): $(stat -c %s "$1.gst.yuy2") bytes, the same"
  rm -f "$1.gst.yuy2" "$1.tool.yuy2"
}
echo "== filesrc ! avidemux ! ovidraxdec ! filesink"
same_as_tool "$work/key.avi"
same_as_tool "$work/delta.avi"

echo "== playbin to the end"
played=$(gst-launch-1.0 -v playbin uri="file://$work/delta.avi" \
  video-sink="fakesink silent=false" audio-sink=fakesink 2>&1)
grep -q 'Got EOS from element "playbin0"' <<<"$played" || fail "playbin did not reach the end"
grep -q "OvidraxDec" <<<"$played" || fail "playbin did not choose ovidraxdec"
chains=$(grep -c "chain" <<<"$played")
[ "$chains" = 70 ] || fail "playbin showed $chains pictures, expected 70"

echo "== gst-discoverer-1.0"
discovered=$(gst-discoverer-1.0 "$work/delta.avi" 2>&1)
grep -qi "missing" <<<"$discovered" && fail "gst-discoverer-1.0 misses a plugin"
grep -q "Width: 640" <<<"$discovered" || fail "gst-discoverer-1.0 shows no decoded picture size"

if [ "${OVIDRAX_GST_PAST_4GIB:-}" = 1 ]; then
  echo "== a file past 4 GB"
  # Noise codes to about twice its size: 560 pictures of 1920x1080 4:2:2 make a 4.5 GB file.
  {
    echo "YUV4MPEG2 W1920 H1080 F25:1 Ip A1:1 C422"
    for _ in $(seq 560); do
      echo FRAME
      head -c $((1920 * 1080 * 2)) /dev/urandom
    done
  } | "$ovidrax" encode - "$work/big.avi" --quiet || fail "encode past 4 GB"
  size=$(stat -c %s "$work/big.avi")
  echo "big.avi: $size bytes"
  [ "$size" -gt $((4 << 30)) ] || fail "big.avi is only $size bytes"
  same_as_tool "$work/big.avi"
fi

[ "$failures" -eq 0 ] && echo "all checks passed"
[ "$failures" -eq 0 ]
