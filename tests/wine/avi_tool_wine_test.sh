#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-2-Clause
# The command-line tool and the platform's AVI library reading each other's files, for both
# architectures of the codec:
# - avi_library_wine_test.exe writes AVI files through the platform's library (pre-compressed
#   YUY2 frames, RGB24 through the library's compressed stream) with their sources; the native
#   tool verifies them (alone and against the sources), decodes them whole and in ranges, and
#   the results must equal the sources (RGB24: their conversion through YUY2) byte for byte;
# - the native tool encodes the raw YUY2 and YUV4MPEG2 sources the program leaves for it, with
#   and without delta frames and in several RIFF segments, and the program reads those files
#   back through the platform's library;
# - the native tool encodes the uncompressed AVI files (YUY2, RGB24 with padded rows, RGB32) the
#   program writes through the platform's library, as capture programs do: YUY2 decodes to its
#   source exactly, RGB to what the tool makes of the same pictures given as raw RGB rows; and
#   ovidrax.exe of each architecture makes the same files of them.
set -uo pipefail

source "$(dirname "$0")/tool_beside_wine.sh"
tool_beside_wine avi-tool tool

# same_bytes FILE REFERENCE SKIP COUNT: FILE equals COUNT bytes of REFERENCE from offset SKIP.
# shellcheck disable=SC2317 # called through check
same_bytes() {
  cmp "$1" <(tail -c +"$(($3 + 1))" "$2" | head -c "$4")
}

# The files the platform wrote, read by the tool.
for arch in 64 32; do
  dir=$work/win$arch
  mkdir -p "$dir"
  run_program avi_library_wine_test "$arch" write "$dir"
  [ -s "$dir/platform-files.txt" ] || { echo "FAIL no platform files (win$arch)"; status=1; continue; }
  while read -r name kind size frames; do
    avi=$dir/$name.avi
    width=${size%x*}
    height=${size#*x}
    check "$name (win$arch): info" "$tool" info "$avi"
    grep -Eq "^frames: +$frames \(" "$log" || { echo "FAIL $name (win$arch): info does not count $frames frames"; status=1; }
    check "$name (win$arch): verify" "$tool" verify "$avi" --quiet
    if [ "$kind" = yuy2 ]; then
      frame_bytes=$((width * height * 2))
      check "$name (win$arch): verify against the source" \
        "$tool" verify "$avi" "$dir/$name.yuy2" --size "$size" --quiet
      check "$name (win$arch): decode" "$tool" decode "$avi" "$dir/$name-decoded.yuy2" --quiet
      check "$name (win$arch): decoded equals the source" cmp "$dir/$name-decoded.yuy2" "$dir/$name.yuy2"
      # A range that starts on a delta frame: the tool decodes from the key frame before it.
      last=$((frames - 1))
      check "$name (win$arch): decode frames 9-$last" \
        "$tool" decode "$avi" "$dir/$name-range.yuy2" --frames "9-$last" --quiet
      check "$name (win$arch): decoded range equals the source" \
        same_bytes "$dir/$name-range.yuy2" "$dir/$name.yuy2" $((9 * frame_bytes)) $(((frames - 9) * frame_bytes))
    else
      check "$name (win$arch): verify against the source" \
        "$tool" verify "$avi" "$dir/$name-source.rgb" --size "$size" --quiet
      check "$name (win$arch): decode" "$tool" decode "$avi" "$dir/$name-decoded.rgb" --quiet
      check "$name (win$arch): decoded equals the source through YUY2" \
        cmp "$dir/$name-decoded.rgb" "$dir/$name-expected.rgb"
    fi
  done <"$dir/platform-files.txt"
  while read -r name kind size; do
    coded=$dir/$name-coded.avi
    check "$name (win$arch): encode" "$tool" encode "$dir/$name.avi" "$coded" --motion --quiet
    # ovidrax.exe of the same architecture reads the file as the native tool does.
    exe=OVIDRAX_WIN${arch}_BIN
    check "$name (win$arch): ovidrax.exe encode" $OVIDRAX_WINE "${!exe}/ovidrax.exe" encode \
      "$(windows_path "$dir/$name.avi")" "$(windows_path "$dir/$name-exe.avi")" --motion --threads 3 --quiet
    check "$name (win$arch): ovidrax.exe's file equals the native tool's" cmp "$coded" "$dir/$name-exe.avi"
    if [ "$kind" = yuy2 ]; then
      check "$name (win$arch): decode" "$tool" decode "$coded" "$dir/$name-decoded.yuy2" --quiet
      check "$name (win$arch): decoded equals the source" cmp "$dir/$name-decoded.yuy2" "$dir/$name.yuy2"
    else
      check "$name (win$arch): encode the source rows" \
        "$tool" encode "$dir/$name-source.rgb" "$dir/$name-rows.avi" --size "$size" --motion --quiet
      check "$name (win$arch): decode" "$tool" decode "$coded" "$dir/$name-decoded.rgb" --quiet
      check "$name (win$arch): decode the rows' file" \
        "$tool" decode "$dir/$name-rows.avi" "$dir/$name-rows.rgb" --quiet
      check "$name (win$arch): both decode to the same pictures" \
        cmp "$dir/$name-decoded.rgb" "$dir/$name-rows.rgb"
    fi
  done <"$dir/capture-files.txt"
done

# The files the tool writes from the program's sources, read by the platform.
sources=$work/win64
if [ -s "$sources/tool-files.txt" ]; then
  while read -r name source options; do
    # shellcheck disable=SC2086 # the options are separate words
    check "$name: encode" "$tool" encode "$sources/$source" "$work/tool/$name.avi" $options --quiet
  done <"$sources/tool-files.txt"
  segments=$(grep -ao AVIX "$work/tool/tool-segments.avi" 2>/dev/null | wc -l)
  if [ "$segments" -ge 2 ]; then
    echo "ok   tool-segments: $segments AVIX segments"
  else
    echo "FAIL tool-segments: expected several AVIX segments, found $segments"
    status=1
  fi
  for arch in 64 32; do
    run_program avi_library_wine_test "$arch" read "$work/tool"
  done
else
  echo "FAIL no tool sources"
  status=1
fi

exit $status
