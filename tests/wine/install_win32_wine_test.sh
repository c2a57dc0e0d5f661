#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-2-Clause
# The package on 32-bit Windows: a 32-bit Wine prefix of its own, where install.cmd and the INF
# take their 32-bit branches (one system folder, one registry view). Installed, the codec loads
# into a 32-bit program; another codec's vidc.OVRX stays; uninstalled, nothing is left.
set -uo pipefail
export WINEPREFIX=$OVIDRAX_ARTEFACTS/win32-prefix
export WINEARCH=win32
source "$(dirname "$0")/wine_install.sh"
windows_bits=32
inf="Z:${OVIDRAX_PACKAGE//\//\\}\\ovidrax.inf"
stop_prefix() {
  wineserver -k >/dev/null 2>&1 || true
  wineserver -w >/dev/null 2>&1 || true
}
trap stop_prefix EXIT

step "a 32-bit prefix"
rm -rf "$WINEPREFIX"
wineboot -i >"$OVIDRAX_ARTEFACTS/win32-wineboot.log" 2>&1 || fail "wineboot"
wineserver -w
[ -d "$windows/syswow64" ] && fail "the prefix is not a 32-bit one"

step "install.cmd"
(cd "$OVIDRAX_PACKAGE" && $OVIDRAX_WINE cmd /c install.cmd)
expect_status $? 0 "install"
expect 32 ovidrax.dll ours

step "the installed codec loads into a 32-bit program"
folder=$OVIDRAX_ARTEFACTS/installed-windows32
mkdir -p "$folder"
cp "$OVIDRAX_WIN32_BIN/host_flags_wine_test.exe" "$folder/"
(cd "$folder" && $OVIDRAX_WINE ./host_flags_wine_test.exe) || fail "the installed codec"

step "install.cmd /uninstall"
(cd "$OVIDRAX_PACKAGE" && $OVIDRAX_WINE cmd /c install.cmd /uninstall)
expect_status $? 0 "uninstall"
expect 32 "" none

step "another codec's entry: install.cmd and the INF leave it"
set_entry 32 other.dll
(cd "$OVIDRAX_PACKAGE" && $OVIDRAX_WINE cmd /c install.cmd)
expect_status $? 2 "install beside another codec"
expect 32 other.dll none
$OVIDRAX_WINE rundll32 setupapi.dll,InstallHinfSection DefaultInstall 128 "$inf"
wineserver -w
expect 32 other.dll ours
delete_entry 32

step "the INF's Install"
$OVIDRAX_WINE rundll32 setupapi.dll,InstallHinfSection DefaultInstall 128 "$inf"
wineserver -w
expect 32 ovidrax.dll ours
finish
