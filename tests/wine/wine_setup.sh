# SPDX-License-Identifier: BSD-2-Clause
# The setup program's test (sourced after setting windows_bits to 64 or 32): a fresh Wine prefix
# of that width, where ovidrax-setup.exe installs silently, the files (the codecs, and in its own
# folder the documentation page, the licence, the settings program and the uninstaller with its
# own version resource), the Start-menu entry, both registry views and the uninstall entry are
# checked, the installed codec is used through the compression manager, another codec's
# vidc.OVRX stops it, and its uninstaller leaves nothing behind (the settings kept or removed as
# asked) but what the user put beside it. Needs what wine_install.sh needs.
export WINEPREFIX=$OVIDRAX_ARTEFACTS/setup-win$windows_bits-prefix
export WINEARCH=win$windows_bits
bits_wanted=$windows_bits
source "$(dirname "${BASH_SOURCE[0]}")/wine_install.sh"
windows_bits=$bits_wanted
setup="Z:${OVIDRAX_PACKAGE//\//\\}\\ovidrax-setup.exe"
uninstall_key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\ovidrax'
stop_prefix() {
  wineserver -k >/dev/null 2>&1 || true
  wineserver -w >/dev/null 2>&1 || true
}
trap stop_prefix EXIT

views=(32)
[ "$windows_bits" = 64 ] && views=(64 32)
uninstaller='C:\Program Files\ovidrax\uninstall.exe'
folder=$WINEPREFIX/drive_c/Program\ Files/ovidrax
start_menu=$WINEPREFIX/drive_c/ProgramData/Microsoft/Windows/Start\ Menu/Programs
# What setup puts into its folder, from the package as it is.
installed_files=(ovidrax.html LICENSE.txt ovidrax-settings.exe)

# Runs a program of the prefix and waits for every process it started (the uninstaller runs on
# from a copy of itself); the exit code is the program's.
run_and_wait() {
  $OVIDRAX_WINE "$@"
  local status=$?
  wineserver -w
  return $status
}

# What an uninstall must leave as it was: the files of drive C (but the temporary folders, which
# the setup program and the uninstaller use) and the codec's registry keys in every view.
snapshot() {
  (cd "$WINEPREFIX/drive_c" && find . -path './users/*/Temp' -prune -o -path './windows/temp' -prune -o \
    -print | LC_ALL=C sort)
  local view
  for view in "${views[@]}"; do
    echo "== Drivers32, view $view"
    $OVIDRAX_WINE reg query "$drivers32" "/reg:$view" 2>/dev/null | tr -d '\r' | LC_ALL=C sort
  done
  echo "== Uninstall"
  $OVIDRAX_WINE reg query "$uninstall_key" "/reg:$windows_bits" 2>/dev/null | tr -d '\r'
}

# The value $1 of the uninstall entry; empty when absent.
uninstall_value() {
  $OVIDRAX_WINE reg query "$uninstall_key" /v "$1" "/reg:$windows_bits" 2>/dev/null | tr -d '\r' |
    awk -v name="$1" '$1 == name { sub(/^[ \t]*[^ \t]+[ \t]+[^ \t]+[ \t]+/, ""); print }'
}

expect_codec() { # ENTRY FILE: the same for every view of this Windows
  local view
  for view in "${views[@]}"; do expect "$view" "$@"; done
}

setup_suite() {
  step "a fresh $windows_bits-bit prefix"
  rm -rf "$WINEPREFIX"
  wineboot -i >"$OVIDRAX_ARTEFACTS/setup-win$windows_bits-wineboot.log" 2>&1 || fail "wineboot"
  wineserver -w
  if [ "$windows_bits" = 32 ]; then
    [ -d "$windows/syswow64" ] && fail "the prefix is not a 32-bit one"
  fi
  local before
  before=$(snapshot)

  step "silent setup"
  run_and_wait "$setup" /S
  expect_status $? 0 "setup /S"
  expect_codec ovidrax.dll ours
  [ -e "$WINEPREFIX/drive_c/Program Files/ovidrax/uninstall.exe" ] || fail "no uninstaller"
  [ "$(uninstall_value DisplayVersion)" = "$OVIDRAX_VERSION" ] ||
    fail "DisplayVersion is \"$(uninstall_value DisplayVersion)\", expected \"$OVIDRAX_VERSION\""
  [ "$(uninstall_value DisplayName)" = "ovidrax $OVIDRAX_VERSION (lossless video codec OVRX)" ] ||
    fail "DisplayName is \"$(uninstall_value DisplayName)\""
  [ "$(uninstall_value Publisher)" = "the ovidrax authors" ] || fail "Publisher"
  [ "$(uninstall_value UninstallString)" = "\"$uninstaller\"" ] ||
    fail "UninstallString is \"$(uninstall_value UninstallString)\""
  [ "$(uninstall_value QuietUninstallString)" = "\"$uninstaller\" /S" ] || fail "QuietUninstallString"
  # Its folder: the package's files as they are, and the uninstaller with its own version
  # resource (not the setup program's).
  local file
  for file in "${installed_files[@]}"; do
    cmp -s "$folder/$file" "$OVIDRAX_PACKAGE/$file" || fail "$file is not installed as the package has it"
  done
  (cd "$folder" && $OVIDRAX_WINE "$OVIDRAX_WIN32_BIN/version_probe.exe" uninstall.exe uninstall.exe \
    "ovidrax uninstaller: removes the lossless video codec OVRX") >"$OVIDRAX_ARTEFACTS/setup-win$windows_bits-uninstaller-version.log" 2>&1 ||
    fail "the uninstaller's version resource (see setup-win$windows_bits-uninstaller-version.log)"
  [ -s "$start_menu/ovidrax settings.lnk" ] || fail "no Start-menu entry \"ovidrax settings\""
  # The entry's icon and links: the installed uninstaller and documentation page.
  local page='C:\Program Files\ovidrax\ovidrax.html' name
  [ "$(uninstall_value DisplayIcon)" = "${uninstaller}" ] ||
    fail "DisplayIcon is \"$(uninstall_value DisplayIcon)\""
  for name in URLInfoAbout HelpLink; do
    [ "$(uninstall_value "$name")" = "$page" ] || fail "$name is \"$(uninstall_value "$name")\", expected \"$page\""
  done
  # Kilobytes of what it installed: the DLLs and the files of its folder.
  local size want=0 view
  size=$(($(uninstall_value EstimatedSize)))
  for view in "${views[@]}"; do want=$((want + $(stat -c %s "$OVIDRAX_PACKAGE/ovidrax$view.dll"))); done
  for file in "${installed_files[@]}" uninstall.exe; do want=$((want + $(stat -c %s "$folder/$file"))); done
  want=$(((want + 1023) / 1024))
  [ "$size" = "$want" ] || fail "EstimatedSize is $size KB, expected $want"

  step "the installed codec works through the compression manager, for each width"
  for view in "${views[@]}"; do
    bin=OVIDRAX_WIN${view}_BIN
    folder=$OVIDRAX_ARTEFACTS/setup-win$windows_bits-host$view
    mkdir -p "$folder"
    cp "${!bin}/host_flags_wine_test.exe" "$folder/"
    (cd "$folder" && $OVIDRAX_WINE ./host_flags_wine_test.exe) >"$folder/log" 2>&1 ||
      fail "win$view program: the installed codec (see $folder/log)"
  done

  step "setup again over itself (an update)"
  run_and_wait "$setup" /S
  expect_status $? 0 "setup /S over an installation"
  expect_codec ovidrax.dll ours

  step "silent uninstall keeps the settings"
  echo "[general]" >"$windows/ovidrax.ini"
  echo "[general]" >"$windows/predictor.ini"
  run_and_wait "$uninstaller" /S
  expect_status $? 0 "uninstall /S"
  expect_codec "" none
  [ -e "$windows/ovidrax.ini" ] && [ -e "$windows/predictor.ini" ] || fail "the settings were removed"
  rm -f "$windows/ovidrax.ini" "$windows/predictor.ini"
  diff <(echo "$before") <(snapshot) >"$OVIDRAX_ARTEFACTS/setup-win$windows_bits-left.diff" ||
    fail "left behind (see setup-win$windows_bits-left.diff): $(grep '^>' "$OVIDRAX_ARTEFACTS/setup-win$windows_bits-left.diff" | head -5 | tr '\n' ' ')"

  step "silent uninstall with /REMOVESETTINGS removes them"
  run_and_wait "$setup" /S
  echo "[general]" >"$windows/ovidrax.ini"
  echo "[general]" >"$windows/predictor.ini"
  run_and_wait "$uninstaller" /S /REMOVESETTINGS
  expect_status $? 0 "uninstall /S /REMOVESETTINGS"
  [ -e "$windows/ovidrax.ini" ] || [ -e "$windows/predictor.ini" ] && fail "the settings are still there"
  diff <(echo "$before") <(snapshot) >/dev/null || fail "left behind after /REMOVESETTINGS"

  step "the uninstaller leaves what the user put beside its files, and their folder"
  run_and_wait "$setup" /S
  echo "mine" >"$folder/notes.txt"
  echo "mine" >"$start_menu/my own entry.txt"
  run_and_wait "$uninstaller" /S
  expect_status $? 0 "uninstall /S beside the user's files"
  [ "$(cat "$folder/notes.txt" 2>/dev/null)" = mine ] || fail "the user's file in the folder was removed"
  [ "$(cat "$start_menu/my own entry.txt" 2>/dev/null)" = mine ] || fail "the user's Start-menu file was removed"
  for file in "${installed_files[@]}" uninstall.exe; do
    [ -e "$folder/$file" ] && fail "$file is still there"
  done
  [ -e "$start_menu/ovidrax settings.lnk" ] && fail "the Start-menu entry is still there"
  rm -rf "$folder" "$start_menu/my own entry.txt"
  diff <(echo "$before") <(snapshot) >/dev/null || fail "left behind beside the user's files"

  step "another codec's vidc.OVRX in any view: setup says so, stops and changes nothing"
  for view in "${views[@]}"; do
    set_entry "$view" 'C:\Other Co\other.dll'
    local foreign
    foreign=$(snapshot)
    run_and_wait "$setup" /S
    expect_status $? 2 "setup beside another codec (view $view)"
    diff <(echo "$foreign") <(snapshot) >/dev/null || fail "setup changed something beside another codec (view $view)"
    delete_entry "$view"
  done

  step "the uninstaller leaves another codec's entry, and a file another entry names"
  run_and_wait "$setup" /S
  set_entry "${views[0]}" 'other.dll'
  set_entry "${views[-1]}" ovidrax.dll vidc.TEST
  run_and_wait "$uninstaller" /S
  [ "$(entry "${views[0]}")" = other.dll ] || fail "view ${views[0]}: another codec's entry was touched"
  [ -e "$(system_folder "${views[-1]}")/ovidrax.dll" ] ||
    fail "view ${views[-1]}: ovidrax.dll was deleted though vidc.TEST names it"
  delete_entry "${views[0]}"
  delete_entry "${views[-1]}" vidc.TEST
  rm -f "$(system_folder "${views[-1]}")/ovidrax.dll"
  [ "$(uninstall_value DisplayName)" = "" ] || fail "the uninstall entry is still there"
  finish
}
