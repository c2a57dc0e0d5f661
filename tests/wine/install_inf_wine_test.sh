#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-2-Clause
# ovidrax.inf installed as its context menu does (InstallHinfSection DefaultInstall): from a
# 64-bit process both codecs, from a 32-bit one the 32-bit codec alone (as on 32-bit Windows),
# and another codec's vidc.OVRX never replaced. Leaves the codec installed, as run.sh had it.
set -uo pipefail
source "$(dirname "$0")/wine_install.sh"
inf="Z:${OVIDRAX_PACKAGE//\//\\}\\ovidrax.inf"

install_inf() { # 64|32
  if [ "$1" = 64 ]; then
    $OVIDRAX_WINE64 rundll32 setupapi.dll,InstallHinfSection DefaultInstall 128 "$inf"
  else
    $OVIDRAX_WINE 'C:\windows\syswow64\rundll32.exe' setupapi.dll,InstallHinfSection \
      DefaultInstall 128 "$inf"
  fi
  wineserver -w
}

step "removed first"
install_cmd 64 /uninstall >/dev/null
expect 64 "" none
expect 32 "" none

step "Install from a 64-bit process: both codecs"
install_inf 64
expect 64 ovidrax.dll ours
expect 32 ovidrax.dll ours

step "Install from a 32-bit process: the 32-bit codec alone"
install_cmd 64 /uninstall >/dev/null
install_inf 32
expect 64 "" none
expect 32 ovidrax.dll ours

step "another codec's entries stay in both views"
install_cmd 64 /uninstall >/dev/null
set_entry 64 other64.dll
set_entry 32 other32.dll
install_inf 64
expect 64 other64.dll ours
expect 32 other32.dll ours
delete_entry 64
delete_entry 32

step "installed again, as the other tests need it"
install_cmd 64 >/dev/null
expect 64 ovidrax.dll ours
expect 32 ovidrax.dll ours
finish
