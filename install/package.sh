#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-2-Clause
# Puts together the folder a Windows user installs from: the setup program ovidrax-setup.exe
# (built here with makensis from ovidrax-setup.nsi), ovidrax.inf and install.cmd for those who
# prefer them, the two builds of ovidrax.dll renamed to ovidrax64.dll and ovidrax32.dll, the
# settings program ovidrax-settings.exe (32-bit: it serves both codecs), the documentation page
# ovidrax.html, the licence LICENSE.txt and a readme. The version comes from the project's version
# in the root CMakeLists.txt, the copyright years from LICENSE.
#   install/package.sh OUT_FOLDER WIN64_BIN WIN32_BIN
# WIN64_BIN and WIN32_BIN are the bin folders of the two Windows builds (ovidrax.dll in each,
# ovidrax-settings.exe in the 32-bit one).
#
# The uninstaller gets a version resource of its own by a run of a small maker program under Wine
# (see ovidrax-setup.nsi): in WINEPREFIX when that is set, else in a prefix of its own that is
# removed afterwards.
set -euo pipefail
[ $# -eq 3 ] || {
  echo "usage: $0 OUT_FOLDER WIN64_BIN WIN32_BIN" >&2
  exit 1
}
here=$(cd "$(dirname "$0")" && pwd)
out=$1
win64=$2
win32=$3
for tool in makensis wine wineserver; do
  command -v "$tool" >/dev/null || {
    echo "$0: $tool is not installed (scripts/install-deps.sh)" >&2
    exit 1
  }
done
for file in "$win64/ovidrax.dll" "$win32/ovidrax.dll" "$win32/ovidrax-settings.exe"; do
  [ -f "$file" ] || {
    echo "$0: $file is missing (build the targets ovidrax and ovidrax_settings)" >&2
    exit 1
  }
done
version=$(sed -n 's/^project(ovidrax VERSION \([0-9]*\.[0-9]*\.[0-9]*\).*/\1/p' "$here/../CMakeLists.txt")
[ -n "$version" ] || {
  echo "$0: no project(ovidrax VERSION X.Y.Z) in CMakeLists.txt" >&2
  exit 1
}
years=$(sed -n 's/^Copyright (c) \([0-9-]*\) the ovidrax authors$/\1/p' "$here/../LICENSE")
[ -n "$years" ] || {
  echo "$0: no line \"Copyright (c) YEARS the ovidrax authors\" in LICENSE" >&2
  exit 1
}
mkdir -p "$out"
out=$(cd "$out" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Text files in Windows line ends.
crlf() { sed 's/\r$//; s/$/\r/'; }
sed "s/@VERSION@/$version/g" "$here/ovidrax.inf" >"$out/ovidrax.inf"
cp "$here/install.cmd" "$out/"
cp "$win64/ovidrax.dll" "$out/ovidrax64.dll"
cp "$win32/ovidrax.dll" "$out/ovidrax32.dll"
cp "$win32/ovidrax-settings.exe" "$out/"
crlf <"$here/../LICENSE" >"$out/LICENSE.txt"
sed "s/@VERSION@/$version/g; s/@COPYRIGHT_YEARS@/$years/g" "$here/ovidrax.html" | crlf >"$out/ovidrax.html"

nsis() { makensis -V2 -DVERSION="$version" -DCOPYRIGHT_YEARS="$years" -DPACKAGE="$out" "$@" \
  "$here/ovidrax-setup.nsi" >"$work/makensis.log" || { cat "$work/makensis.log" >&2; return 1; }; }
# The uninstaller, written by its maker.
nsis -DOUTFILE="$work/uninstaller-maker.exe" -DMAKE_UNINSTALLER="Z:${work//\//\\}\\uninstall.exe"
(
  export WINEPREFIX=${WINEPREFIX:-$work/wine-prefix}
  export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml,winemenubuilder.exe="
  unset DISPLAY WAYLAND_DISPLAY
  wine "$work/uninstaller-maker.exe" >"$work/maker.log" 2>&1 || true
  wineserver -w
)
[ -s "$work/uninstall.exe" ] || {
  echo "$0: the uninstaller maker wrote no uninstaller:" >&2
  cat "$work/maker.log" >&2
  exit 1
}
nsis -DOUTFILE="$out/ovidrax-setup.exe" -DUNINSTALLER="$work/uninstall.exe"

crlf >"$out/readme.txt" <<TEXT
ovidrax $version - lossless video codec "OVRX" for Video for Windows programs
Copyright (c) $years the ovidrax authors; free software under the BSD 2-Clause License
(LICENSE.txt).

Install: run ovidrax-setup.exe (as administrator; /S installs silently). It appears in
         "Apps & features" with its uninstaller, and puts "ovidrax settings" (the codec's
         configuration dialog) into the Start menu; ovidrax.html is its documentation.
         Or right-click ovidrax.inf and choose Install, or run install.cmd as administrator.
Remove:  uninstall it from "Apps & features" (silently: uninstall.exe /S, add /REMOVESETTINGS to
         remove the settings too), or run "install.cmd /uninstall" as administrator.

The 32-bit codec (ovidrax32.dll) serves 32-bit programs, the 64-bit one (ovidrax64.dll) 64-bit
programs; both are installed as ovidrax.dll. Settings are made in the codec's configuration
dialog, which programs open with a "Configure" button in their compressor choice.
TEXT
