#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-2-Clause
# ovidrax.exe, both architectures, beside the native tool: the same clip gives byte-identical AVI
# files, each reads back through the other, and the per-run settings leave the profile files in
# Wine's Windows folder as they were.
set -uo pipefail
tool=$OVIDRAX_NATIVE_BIN/tools/ovidrax
[ -x "$tool" ] || { echo "FAIL the native tool is not built ($tool)"; exit 1; }
work=$OVIDRAX_ARTEFACTS/tool-exe
rm -rf "$work" && mkdir -p "$work"
windows=$WINEPREFIX/drive_c/windows
status=0
fail() {
  echo "FAIL $*"
  status=1
}
winpath() { printf 'Z:%s' "${1//\//\\}"; }

# 70 frames of 64x48 4:2:2 (a key frame comes back at frame 64): fixed noise with a bright band
# moving across it, so that the difference frames are the smaller ones.
perl -e '
  my ($w, $h, $frames) = (64, 48, 70);
  srand(7);
  my @base = map { int(rand(256)) } 1 .. $w * $h * 2;
  print "YUV4MPEG2 W$w H$h F30000:1001 Ip A1:1 C422\n";
  for my $t (0 .. $frames - 1) {
    my @p = @base;
    for my $y (0 .. $h - 1) { $p[$y * $w * 2 + ($t * 2 + $_) % ($w * 2)] = 235 for 0 .. 7 }
    print "FRAME\n", pack("C*", @p);
  }' >"$work/clip.y4m"

# The user's own settings, which a run with --motion and --ensure must leave alone; whatever
# other tests left in the prefix is put back at the end.
for ini in predictor.ini ovidrax.ini; do
  [ -e "$windows/$ini" ] && mv "$windows/$ini" "$work/$ini.saved"
done
restore() {
  rm -f "$windows/predictor.ini" "$windows/ovidrax.ini"
  for ini in predictor.ini ovidrax.ini; do
    [ -e "$work/$ini.saved" ] && mv "$work/$ini.saved" "$windows/$ini"
  done
}
trap restore EXIT
printf '[debug]\r\nmotion=0\r\n' >"$windows/predictor.ini"
cp "$windows/predictor.ini" "$work/predictor.before"

"$tool" encode "$work/clip.y4m" "$work/native.avi" --motion --ensure --quiet ||
  fail "the native tool could not encode the clip"
# The clip cut inside frame 50: the workers read the frames before it by position, and the
# stream reader, set at frame 50, finds the cut.
header=$(head -n 1 "$work/clip.y4m" | wc -c)
head -c $((header + 50 * (6 + 64 * 48 * 2) + 3000)) "$work/clip.y4m" >"$work/cut.y4m"
"$tool" encode "$work/cut.y4m" "$work/native_cut.avi" --motion --quiet 2>"$work/native_cut.txt"
[ $? -eq 3 ] || fail "the native tool's encode of the cut clip did not end with status 3"
for arch in 64 32; do
  bin=OVIDRAX_WIN${arch}_BIN
  exe=${!bin}/ovidrax.exe
  avi=$work/win$arch.avi
  echo "== ovidrax.exe (win$arch)"
  if ! $OVIDRAX_WINE "$exe" encode "$(winpath "$work/clip.y4m")" "$(winpath "$avi")" \
    --motion --ensure --threads 3 --quiet; then
    fail "win$arch: encode"
    continue
  fi
  cmp "$work/native.avi" "$avi" || fail "win$arch: the file differs from the native tool's"
  $OVIDRAX_WINE "$exe" encode "$(winpath "$work/cut.y4m")" "$(winpath "$work/cut$arch.avi")" \
    --motion --threads 3 --quiet 2>"$work/cut$arch.txt"
  [ $? -eq 3 ] || fail "win$arch: the encode of the cut clip did not end with status 3"
  cmp "$work/native_cut.avi" "$work/cut$arch.avi" ||
    fail "win$arch: the cut clip's file differs from the native tool's"
  grep -q 'kept 50 whole frames; stopped: input ends inside frame 50 (2994 of 6144 bytes)' \
    "$work/cut$arch.txt" || fail "win$arch: the cut was not reported: $(cat "$work/cut$arch.txt")"
  cmp "$work/predictor.before" "$windows/predictor.ini" ||
    fail "win$arch: --motion and --ensure changed the profile file"
  [ -e "$windows/ovidrax.ini" ] && fail "win$arch: the run left an ovidrax.ini behind"
  $OVIDRAX_WINE "$exe" verify "$(winpath "$work/native.avi")" "$(winpath "$work/clip.y4m")" ||
    fail "win$arch: verify of the native tool's file"
  $OVIDRAX_WINE "$exe" decode "$(winpath "$avi")" "$(winpath "$work/back$arch.y4m")" --quiet &&
    cmp "$work/clip.y4m" "$work/back$arch.y4m" || fail "win$arch: decode is not the source"
  "$tool" verify "$avi" "$work/clip.y4m" || fail "win$arch: the native tool's verify of the file"
  # Never over an existing file without --force.
  $OVIDRAX_WINE "$exe" encode "$(winpath "$work/clip.y4m")" "$(winpath "$avi")" --quiet \
    2>"$work/refusal$arch.txt" && fail "win$arch: an existing output was overwritten"
  grep -q . "$work/refusal$arch.txt" || fail "win$arch: the refusal said nothing"
done
"$tool" info "$work/native.avi" | tee "$work/info.txt"
grep -q '70 frames\|frames: *70' "$work/info.txt" || fail "info does not count the 70 frames"
grep -q '(2 key frames)' "$work/info.txt" || fail "the clip should hold key frames 0 and 64 only"
[ $status -eq 0 ] && echo "all checks passed"
exit $status
