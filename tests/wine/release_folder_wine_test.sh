#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-2-Clause
# install/release.sh on the two Windows trees run.sh built: the release folder holds what a
# Windows user downloads, each file as the builds and the package made it, and its SHA256SUMS
# covers every file and verifies, while a changed byte or a missing file makes the check fail.
# A folder that is not empty is refused and kept as it was.
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
failures=0
fail() {
  echo "  check failed: $*"
  failures=$((failures + 1))
}
out=$OVIDRAX_ARTEFACTS/release
rm -rf "$out"
win64=$(cd "$OVIDRAX_WIN64_BIN/.." && pwd)
win32=$(cd "$OVIDRAX_WIN32_BIN/.." && pwd)
release() {
  OVIDRAX_WIN64_DIR=$win64 OVIDRAX_WIN32_DIR=$win32 JOBS=${JOBS:-4} "$root/install/release.sh" "$@"
}

echo "== the release folder"
release "$out" || fail "install/release.sh exited with $?"
want="LICENSE.txt README.md SHA256SUMS install.cmd ovidrax-settings.exe ovidrax-setup.exe ovidrax.html ovidrax.inf ovidrax32.dll ovidrax64.dll readme.txt win32/ovidrax.exe win64/ovidrax.exe"
have=$(cd "$out" && find . -type f ! -path './docs/*' | sed 's|^\./||' | LC_ALL=C sort | tr '\n' ' ')
[ "$have" = "$want " ] || fail "the release holds \"$have\", expected \"$want\""
[ -n "$(ls "$out/docs/"*.png 2>/dev/null)" ] || fail "no pictures for the README"
for pair in "win64/ovidrax.exe:$OVIDRAX_WIN64_BIN/ovidrax.exe" "win32/ovidrax.exe:$OVIDRAX_WIN32_BIN/ovidrax.exe" \
  "ovidrax64.dll:$OVIDRAX_WIN64_BIN/ovidrax.dll" "ovidrax32.dll:$OVIDRAX_WIN32_BIN/ovidrax.dll" \
  "README.md:$root/README.md"; do
  cmp -s "$out/${pair%%:*}" "${pair#*:}" || fail "${pair%%:*} is not ${pair#*:}"
done
diff <(tr -d '\r' <"$out/LICENSE.txt") "$root/LICENSE" >/dev/null || fail "LICENSE.txt is not LICENSE"

echo "== SHA256SUMS: every file, and it verifies"
listed=$(sed 's/^[0-9a-f]\{64\}  //' "$out/SHA256SUMS" | LC_ALL=C sort | tr '\n' ' ')
files=$(cd "$out" && find . -type f ! -name SHA256SUMS | sed 's|^\./||' | LC_ALL=C sort | tr '\n' ' ')
[ "$listed" = "$files" ] || fail "SHA256SUMS lists \"$listed\", the folder holds \"$files\""
(cd "$out" && sha256sum --check --strict SHA256SUMS) || fail "SHA256SUMS does not verify"

echo "== a changed byte, and a missing file, fail the check"
copy=$OVIDRAX_ARTEFACTS/release-changed
rm -rf "$copy"
cp -r "$out" "$copy"
printf 'X' | dd of="$copy/ovidrax-setup.exe" bs=1 seek=4096 conv=notrunc status=none
(cd "$copy" && sha256sum --check --quiet SHA256SUMS >/dev/null 2>&1) && fail "a changed setup program verifies"
cp "$out/ovidrax-setup.exe" "$copy/"
rm "$copy/win32/ovidrax.exe"
(cd "$copy" && sha256sum --check --quiet SHA256SUMS >/dev/null 2>&1) && fail "a missing file verifies"
rm -rf "$copy"

echo "== a folder with files of its own is refused and kept"
mine=$OVIDRAX_ARTEFACTS/release-mine
rm -rf "$mine"
mkdir -p "$mine"
echo mine >"$mine/notes.txt"
release "$mine" >/dev/null 2>&1 && fail "release.sh wrote into a folder with files of its own"
[ "$(ls -A "$mine")" = notes.txt ] && [ "$(cat "$mine/notes.txt")" = mine ] || fail "the folder's own files changed"
rm -rf "$mine"

[ "$failures" -eq 0 ] && echo "all checks passed" && exit 0
echo "$failures checks failed"
exit 1
