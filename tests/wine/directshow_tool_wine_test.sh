#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-2-Clause
# The codec in the platform's DirectShow graphs against the command-line tool, for both
# architectures of the codec:
# - the native tool encodes the program's YUY2 sources with delta frames and decodes its files to
#   YUY2 and RGB24; directshow_wine_test.exe plays the files through quartz's AVI Decompressor
#   (YUY2, RGB24, RGB32 forced in turn, then a seek into the delta chain) and compares every
#   picture with those decodes;
# - the program captures YUY2 and RGB24 pictures through qcap's AVI Compressor and the AVI Mux,
#   with inter-frame coding on and off; the native tool verifies every file against its source
#   (a delta frame that the mux flags as a key frame decodes wrong) and counts its key frames.
set -uo pipefail

source "$(dirname "$0")/tool_beside_wine.sh"
tool_beside_wine directshow-tool play

run_program directshow_wine_test 64 sources "$work/play"
for source in "$work"/play/clip-*.yuy2; do
  name=$(basename "$source" .yuy2)
  size=${name#clip-}
  check "$name: encode with delta frames" \
    "$tool" encode "$source" "$work/play/$name.avi" --size "$size" --motion --quiet
  check "$name: decode to YUY2" "$tool" decode "$work/play/$name.avi" "$work/play/$name-decoded.yuy2" --quiet
  check "$name: decode to RGB24" "$tool" decode "$work/play/$name.avi" "$work/play/$name-decoded.rgb" --quiet
done

for arch in 64 32; do
  run_program directshow_wine_test "$arch" play "$work/play"
  dir=$work/capture-win$arch
  mkdir -p "$dir"
  run_program directshow_wine_test "$arch" capture "$dir"
  [ -s "$dir/capture-files.txt" ] || { echo "FAIL no captured files (win$arch)"; status=1; continue; }
  while read -r name kind size frames keys; do
    avi=$dir/$name.avi
    source=$work/play/clip-$size.$kind
    [ -s "$avi" ] || { echo "FAIL $name (win$arch): no file"; status=1; continue; }
    check "$name (win$arch): verify against the source" "$tool" verify "$avi" "$source" --size "$size" --quiet
    check "$name (win$arch): info" "$tool" info "$avi"
    counted=$(sed -n 's/^frames: *\([0-9]*\) (\([0-9]*\) key frames\{0,1\})$/\1 \2/p' "$log")
    read -r total key_frames <<<"$counted"
    if [ "${total:-}" != "$frames" ]; then
      echo "FAIL $name (win$arch): $frames frames expected, info counts '${total:-}'"
      status=1
    elif [ "$keys" = all ] && [ "$key_frames" != "$frames" ]; then
      echo "FAIL $name (win$arch): every frame a key frame expected, $key_frames of $frames are"
      status=1
    elif [ "$keys" = some ] && { [ "$key_frames" -lt 1 ] || [ "$key_frames" -ge "$frames" ]; }; then
      echo "FAIL $name (win$arch): delta frames expected, $key_frames of $frames are key frames"
      status=1
    else
      echo "ok   $name (win$arch): $key_frames of $frames frames are key frames"
    fi
  done <"$dir/capture-files.txt"
done

exit $status
