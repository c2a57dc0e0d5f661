#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-2-Clause
# ovidrax.exe of both widths on a real clip of 310 frames of 640x360 (media/launch.webm decoded,
# its first 116 frames once more at the end), every input kind read from a file, and the y4m
# clip from a pipe: the files are byte for byte the native tool's (written into a file and into
# a pipe), verify finds them sound, and decode gives back the native tool's pictures, into a
# file and into a pipe. The workers read a
# regular input by position while the stream reader takes over at the end: both must see the
# file as it is.
set -uo pipefail
tool=$OVIDRAX_NATIVE_BIN/tools/ovidrax
[ -x "$tool" ] || { echo "FAIL the native tool is not built ($tool)"; exit 1; }
command -v vpxdec >/dev/null || { echo "FAIL vpxdec is not installed"; exit 1; }
work=$OVIDRAX_ARTEFACTS/tool-long-clip
rm -rf "$work" && mkdir -p "$work"
status=0
fail() {
  echo "FAIL $*"
  status=1
}
winpath() { printf 'Z:%s' "${1//\//\\}"; }

vpxdec -o "$work/launch.y4m" media/launch.webm 2>/dev/null || { echo "FAIL vpxdec"; exit 1; }
header=$(head -n 1 "$work/launch.y4m" | wc -c)
frame=$((6 + 640 * 360 * 3 / 2))
{
  cat "$work/launch.y4m"
  tail -c +$((header + 1)) "$work/launch.y4m" | head -c $((116 * frame))
} >"$work/long.y4m"
rm -f "$work/launch.y4m"
frames=$((($(stat -c %s "$work/long.y4m") - header) / frame))
[ "$frames" -eq 310 ] || { echo "FAIL the clip has $frames frames, not 310"; exit 1; }

# The raw kinds, made by the native tool from the clip's first frames.
"$tool" encode "$work/long.y4m" "$work/long.avi" --quiet || fail "native encode of the clip"
"$tool" decode "$work/long.avi" "$work/in.yuy2" --frames 0-99 --quiet &&
  "$tool" decode "$work/long.avi" "$work/in.uyvy" --frames 0-39 --quiet &&
  "$tool" decode "$work/long.avi" "$work/in.rgb" --frames 0-39 --quiet &&
  "$tool" decode "$work/long.avi" "$work/in.ppm" --frames 0-19 --quiet ||
  fail "native decode into the raw kinds"
rm -f "$work/long.avi"
inputs=(long.y4m in.yuy2 in.uyvy in.rgb in.ppm)
options() {
  case $1 in
    *.y4m) echo --motion ;;
    *.ppm) ;;
    *) echo --size 640x360 ;;
  esac
}
for input in "${inputs[@]}"; do
  # shellcheck disable=SC2046
  "$tool" encode "$work/$input" "$work/native-$input.avi" $(options "$input") --quiet ||
    fail "native encode of $input"
done
"$tool" decode "$work/native-long.y4m.avi" "$work/native-back.y4m" --quiet ||
  fail "native decode of the clip"
cmp -s "$work/long.y4m" "$work/native-back.y4m" || fail "the native decode is not the clip"

for arch in 64 32; do
  bin=OVIDRAX_WIN${arch}_BIN
  exe=${!bin}/ovidrax.exe
  echo "== ovidrax.exe (win$arch)"
  for input in "${inputs[@]}"; do
    avi=$work/win$arch-$input.avi
    # shellcheck disable=SC2046
    $OVIDRAX_WINE "$exe" encode "$(winpath "$work/$input")" "$(winpath "$avi")" \
      $(options "$input") --threads 4 --quiet 2>"$work/win$arch-$input.txt" ||
      fail "win$arch: encode of $input from the file: $(head -c 300 "$work/win$arch-$input.txt")"
    cmp -s "$work/native-$input.avi" "$avi" ||
      fail "win$arch: the file of $input differs from the native tool's"
    rm -f "$avi"
  done
  avi=$work/win$arch-pipe.avi
  $OVIDRAX_WINE "$exe" encode - "$(winpath "$avi")" --motion --threads 4 --quiet \
    <"$work/long.y4m" 2>"$work/win$arch-pipe.txt" ||
    fail "win$arch: encode from standard input: $(head -c 300 "$work/win$arch-pipe.txt")"
  cmp -s "$work/native-long.y4m.avi" "$avi" ||
    fail "win$arch: the file made from standard input differs from the native tool's"
  cat "$work/long.y4m" | $OVIDRAX_WINE "$exe" encode - "$(winpath "$avi")" --motion --force \
    --threads 4 --quiet 2>"$work/win$arch-pipe.txt" ||
    fail "win$arch: encode from a pipe: $(head -c 300 "$work/win$arch-pipe.txt")"
  cmp -s "$work/native-long.y4m.avi" "$avi" ||
    fail "win$arch: the file made from a pipe differs from the native tool's"
  # Into a pipe: the file is finished in the temporary folder and copied out.
  $OVIDRAX_WINE "$exe" encode "$(winpath "$work/long.y4m")" - --motion --threads 4 --quiet \
    2>"$work/win$arch-out.txt" | cat >"$work/win$arch-out.avi" ||
    fail "win$arch: encode into a pipe: $(head -c 300 "$work/win$arch-out.txt")"
  cmp -s "$work/native-long.y4m.avi" "$work/win$arch-out.avi" ||
    fail "win$arch: the file sent into a pipe differs from the native tool's"
  rm -f "$work/win$arch-out.avi"
  $OVIDRAX_WINE "$exe" verify "$(winpath "$avi")" "$(winpath "$work/long.y4m")" --quiet ||
    fail "win$arch: verify of the clip against its source"
  $OVIDRAX_WINE "$exe" decode "$(winpath "$avi")" "$(winpath "$work/win$arch-back.y4m")" \
    --quiet || fail "win$arch: decode into a file"
  cmp -s "$work/native-back.y4m" "$work/win$arch-back.y4m" ||
    fail "win$arch: the decoded file differs from the native tool's"
  rm -f "$work/win$arch-back.y4m"
  $OVIDRAX_WINE "$exe" decode "$(winpath "$avi")" - --quiet | cat >"$work/win$arch-back.y4m" ||
    fail "win$arch: decode into a pipe"
  cmp -s "$work/native-back.y4m" "$work/win$arch-back.y4m" ||
    fail "win$arch: the pictures decoded into a pipe differ from the native tool's"
  rm -f "$avi" "$work/win$arch-back.y4m"
done
# The clips are large: only the messages stay.
[ $status -eq 0 ] && rm -f "$work"/*.y4m "$work"/*.avi "$work"/in.*
[ $status -eq 0 ] && echo "PASS"
exit $status
