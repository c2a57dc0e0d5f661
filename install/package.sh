#!/usr/bin/env bash
# Puts together the folder a Windows user installs from: the setup program ovidrax-setup.exe
# (built here with makensis from ovidrax-setup.nsi), ovidrax.inf and install.cmd for those who
# prefer them, the two builds of ovidrax.dll renamed to ovidrax64.dll and ovidrax32.dll, and a
# readme. The version comes from the project's version in the root CMakeLists.txt.
#   install/package.sh OUT_FOLDER WIN64_DLL WIN32_DLL
set -euo pipefail
[ $# -eq 3 ] || {
  echo "usage: $0 OUT_FOLDER WIN64_DLL WIN32_DLL" >&2
  exit 1
}
here=$(cd "$(dirname "$0")" && pwd)
out=$1
command -v makensis >/dev/null || {
  echo "$0: makensis is not installed (Debian package nsis; scripts/install-deps.sh)" >&2
  exit 1
}
version=$(sed -n 's/^project(ovidrax VERSION \([0-9]*\.[0-9]*\.[0-9]*\).*/\1/p' "$here/../CMakeLists.txt")
[ -n "$version" ] || {
  echo "$0: no project(ovidrax VERSION X.Y.Z) in CMakeLists.txt" >&2
  exit 1
}
mkdir -p "$out"
out=$(cd "$out" && pwd)
sed "s/@VERSION@/$version/g" "$here/ovidrax.inf" >"$out/ovidrax.inf"
cp "$here/install.cmd" "$out/"
cp "$2" "$out/ovidrax64.dll"
cp "$3" "$out/ovidrax32.dll"
makensis -V2 -DVERSION="$version" -DPACKAGE="$out" -DOUTFILE="$out/ovidrax-setup.exe" \
  "$here/ovidrax-setup.nsi" >/dev/null
# The readme in Windows line ends.
sed 's/$/\r/' >"$out/readme.txt" <<TEXT
ovidrax $version - lossless video codec "OVRX" for Video for Windows programs

Install: run ovidrax-setup.exe (as administrator; /S installs silently). It appears in
         "Apps & features" with its uninstaller.
         Or right-click ovidrax.inf and choose Install, or run install.cmd as administrator.
Remove:  uninstall it from "Apps & features" (silently: uninstall.exe /S, add /REMOVESETTINGS to
         remove the settings too), or run "install.cmd /uninstall" as administrator.

The 32-bit codec (ovidrax32.dll) serves 32-bit programs, the 64-bit one (ovidrax64.dll) 64-bit
programs; both are installed as ovidrax.dll. Settings are made in the codec's configuration
dialog, which programs open with a "Configure" button in their compressor choice.
TEXT
