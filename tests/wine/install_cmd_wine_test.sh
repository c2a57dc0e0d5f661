#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-2-Clause
# install.cmd in the prefix, from the 64-bit and the 32-bit command interpreter (the latter reaches
# the 64-bit system folder only through Sysnative): install, update, uninstall, and another
# codec's vidc.OVRX in either registry view neither replaced nor removed. Leaves the codec
# installed, as run.sh had it.
set -uo pipefail
source "$(dirname "$0")/wine_install.sh"

step "uninstall, 64-bit cmd"
install_cmd 64 /uninstall
expect_status $? 0 "uninstall"
expect 64 "" none
expect 32 "" none

step "uninstall again: nothing to do"
install_cmd 64 /uninstall
expect_status $? 0 "a second uninstall"
expect 64 "" none
expect 32 "" none

step "install, 64-bit cmd"
install_cmd 64
expect_status $? 0 "install"
expect 64 ovidrax.dll ours
expect 32 ovidrax.dll ours

step "install over itself (an update)"
install_cmd 64 /install
expect_status $? 0 "a second install"
expect 64 ovidrax.dll ours
expect 32 ovidrax.dll ours

step "an unknown option changes nothing"
install_cmd 64 /remove
expect_status $? 1 "install.cmd /remove"
expect 64 ovidrax.dll ours
expect 32 ovidrax.dll ours

step "another codec owns vidc.OVRX for 32-bit programs: uninstall, 32-bit cmd"
set_entry 32 other.dll
install_cmd 32 /uninstall
expect_status $? 2 "uninstall beside another codec"
expect 64 "" none
expect 32 other.dll none

step "install beside it, 32-bit cmd"
install_cmd 32
expect_status $? 2 "install beside another codec"
expect 64 ovidrax.dll ours
expect 32 other.dll none

step "another codec, named by a path with spaces and brackets, owns it for 64-bit programs"
foreign='C:\Program Files (x86)\Other & Co\other codec.dll'
delete_entry 32
set_entry 64 "$foreign"
install_cmd 64
expect_status $? 2 "install beside another codec"
expect 64 "$foreign" ours  # our file stays from before; the entry is the other codec's
expect 32 ovidrax.dll ours
install_cmd 64 /uninstall
expect_status $? 2 "uninstall beside another codec"
expect 64 "$foreign" none
expect 32 "" none

step "a file still named by another entry stays"
delete_entry 64
install_cmd 64
set_entry 64 ovidrax.dll vidc.TEST
install_cmd 64 /uninstall
expect_status $? 0 "uninstall"
[ "$(entry 64)" = "" ] || fail "view 64: vidc.OVRX was not removed"
[ -e "$(system_folder 64)/ovidrax.dll" ] || fail "view 64: ovidrax.dll was deleted though vidc.TEST names it"
expect 32 "" none
delete_entry 64 vidc.TEST

step "installed again, as the other tests need it"
install_cmd 64
expect_status $? 0 "install"
expect 64 ovidrax.dll ours
expect 32 ovidrax.dll ours

step "reg cannot be started (no PATH): uninstall changes nothing and fails"
# As when cmd cannot start the query it reads the entry through: no answer is not "no entry".
(cd "$OVIDRAX_PACKAGE" && $OVIDRAX_WINE64 cmd /c 'set PATH=C:\nowhere&& install.cmd /uninstall')
expect_status $? 1 "uninstall without reg"
expect 64 ovidrax.dll ours
expect 32 ovidrax.dll ours

step "the installed codecs load: a test program in a folder without the DLL, both widths"
for bits in 64 32; do
  bin=OVIDRAX_WIN${bits}_BIN
  folder=$OVIDRAX_ARTEFACTS/installed-win$bits
  mkdir -p "$folder"
  cp "${!bin}/host_flags_wine_test.exe" "$folder/"
  (cd "$folder" && $OVIDRAX_WINE ./host_flags_wine_test.exe) || fail "win$bits: the installed codec"
done
finish
