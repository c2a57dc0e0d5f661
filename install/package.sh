#!/usr/bin/env bash
# Puts together the folder a Windows user installs from: ovidrax.inf and install.cmd from here,
# the two builds of ovidrax.dll renamed to ovidrax64.dll and ovidrax32.dll, and a readme.
#   install/package.sh OUT_FOLDER WIN64_DLL WIN32_DLL
set -euo pipefail
[ $# -eq 3 ] || {
  echo "usage: $0 OUT_FOLDER WIN64_DLL WIN32_DLL" >&2
  exit 1
}
here=$(cd "$(dirname "$0")" && pwd)
out=$1
mkdir -p "$out"
cp "$here/ovidrax.inf" "$here/install.cmd" "$out/"
cp "$2" "$out/ovidrax64.dll"
cp "$3" "$out/ovidrax32.dll"
# The readme in Windows line ends.
sed 's/$/\r/' >"$out/readme.txt" <<'TEXT'
ovidrax - lossless video codec "OVRX" for Video for Windows programs

Install: right-click ovidrax.inf and choose Install, or run install.cmd as administrator.
Remove:  run "install.cmd /uninstall" as administrator.

The 32-bit codec (ovidrax32.dll) serves 32-bit programs, the 64-bit one (ovidrax64.dll) 64-bit
programs; both are installed as ovidrax.dll. Settings are made in the codec's configuration
dialog, which programs open with a "Configure" button in their compressor choice.
TEXT
