#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-2-Clause
# The setup program and its uninstaller as a user sees them, on a display: each page is found
# by its window title, shot (xwd, cut to the window) into the artefacts, and answered with the
# keyboard: Welcome (Next), the licence (I Agree), the finish page (Finish); then the Start-menu
# entry "ovidrax settings", whose configuration dialog is shot and its two link buttons pressed
# (the shell's handlers for web pages and mail links stand in as recorders); the uninstaller's
# confirmation (Uninstall), its question about the settings (Yes: removed) and its last page
# (Close). The files and entries are checked after each. Leaves the codec installed
# (install.cmd), as run.sh had it, with the profile files as they were.
set -uo pipefail
source "$(dirname "$0")/wine_install.sh"
shots=$OVIDRAX_ARTEFACTS/setup-screenshots
rm -rf "$shots"
mkdir -p "$shots"
saved=$OVIDRAX_ARTEFACTS/setup-saved-profile
mkdir -p "$saved"
for ini in ovidrax.ini predictor.ini; do
  rm -f "$saved/$ini"
  [ -e "$windows/$ini" ] && cp "$windows/$ini" "$saved/$ini"
done

# The window whose title is $1 (the uninstaller adds a space), waited for up to 20 s.
find_window() {
  local id
  for _ in $(seq 100); do
    id=$(xdotool search --onlyvisible --name "^$1 ?$" 2>/dev/null | tail -1)
    [ -n "$id" ] && { echo "$id"; return 0; }
    sleep 0.2
  done
  return 1
}

# Shoots window $1 into $2.png once it has settled; fails on a blank picture unless $3 is
# "unchecked".
shoot() {
  local id=$1 name=$2 check=${3:-checked} colours
  sleep 1.5
  eval "$(xdotool getwindowgeometry --shell "$id" | grep -E '^(X|Y|WIDTH|HEIGHT)=')"
  xwd -root -silent -display "$DISPLAY" >"$shots/$name.xwd" &&
    convert "xwd:$shots/$name.xwd" -crop "${WIDTH}x$HEIGHT+$X+$Y" +repage -strip \
      -define png:exclude-chunks=date,time "$shots/$name.png" || fail "screenshot $name"
  rm -f "$shots/$name.xwd"
  colours=$(identify -format '%k' "$shots/$name.png" 2>/dev/null || echo 0)
  echo "$name.png: ${WIDTH}x$HEIGHT, $colours colours"
  [ "$check" = unchecked ] && return
  [ "$WIDTH" -ge 300 ] && [ "$HEIGHT" -ge 200 ] && [ "$colours" -ge 8 ] ||
    fail "$name.png does not show the page"
}

press() { # WINDOW KEY
  xdotool windowactivate --sync "$1" >/dev/null 2>&1 || xdotool windowfocus "$1" >/dev/null 2>&1
  xdotool key --window "$1" "$2"
}

step "removed first"
install_cmd 64 /uninstall >/dev/null
expect 64 "" none
expect 32 "" none

step "setup, page by page"
$OVIDRAX_WINE "Z:${OVIDRAX_PACKAGE//\//\\}\\ovidrax-setup.exe" &
setup=$!
title="ovidrax $OVIDRAX_VERSION Setup"
if window=$(find_window "$title"); then
  shoot "$window" setup-welcome
  press "$window" Return
  shoot "$window" setup-licence
  press "$window" Return
  sleep 3
  shoot "$window" setup-finish
  press "$window" Return
else
  fail "no window \"$title\""
  wineserver -k  # the prefix's programs: a page nobody answers would wait for ever
fi
wait "$setup"
expect_status $? 0 "setup"
wineserver -w
expect 64 ovidrax.dll ours
expect 32 ovidrax.dll ours

step "the Start-menu entry \"ovidrax settings\": the configuration dialog through the compression manager"
shortcut='C:\ProgramData\Microsoft\Windows\Start Menu\Programs\ovidrax settings.lnk'
page='C:\Program Files\ovidrax\ovidrax.html'
opened='C:\opened-links.txt'
rm -f "$WINEPREFIX/drive_c/opened-links.txt"
# The shell's handlers of web pages and mail links, as a recorder of what they are given; the
# prefix's own keys are saved and put back afterwards.
classes=(.html htmlfile mailto)
for class in "${classes[@]}"; do
  rm -f "$saved/$class.reg"
  $OVIDRAX_WINE reg export "HKCR\\$class" "Z:${saved//\//\\}\\$class.reg" >/dev/null 2>&1
  $OVIDRAX_WINE reg delete "HKCR\\$class" /f >/dev/null 2>&1
done
$OVIDRAX_WINE reg add 'HKCR\.html' /ve /d htmlfile /f >/dev/null 2>&1 || fail "no .html class"
for class in htmlfile mailto; do
  $OVIDRAX_WINE reg add "HKCR\\$class\\shell\\open\\command" /ve /f \
    /d "C:\\windows\\system32\\cmd.exe /c echo %1>>$opened" >/dev/null 2>&1 || fail "no recorder for $class"
done
profile_before=$(cat "$windows/ovidrax.ini" "$windows/predictor.ini" 2>/dev/null)
$OVIDRAX_WINE start /wait "$shortcut" &
settings=$!
title="ovidrax configuration dialog"
if window=$(find_window "$title"); then
  shoot "$window" settings-dialog
  # Visit home page, Email author, then Cancel; one at a time, as each recorder appends to the
  # same file.
  for id in 1000 1001 2; do
    (cd "$OVIDRAX_WIN32_BIN" && $OVIDRAX_WINE ./dialog_probe.exe --press "$title" "$id") ||
      fail "the settings program's dialog could not be worked (control $id)"
    sleep 2
  done
else
  fail "no window \"$title\" from the Start-menu entry"
  wineserver -k
fi
wait "$settings"
expect_status $? 0 "ovidrax settings"
wineserver -w
# Without an address given to the build, "Email author" opens the documentation page too.
mail=$(sed -n 's/^#define OVIDRAX_AUTHOR_EMAIL "\(.*\)"$/\1/p' "$OVIDRAX_WIN64_BIN/../generated/ovidrax_version.h")
want_mail=$page
[ -n "$mail" ] && want_mail="mailto:$mail"
links=$(tr -d '\r' <"$WINEPREFIX/drive_c/opened-links.txt" 2>/dev/null | sed 's/ *$//')
echo "links opened: ${links//$'\n'/ | }"
[ "$links" = "$page"$'\n'"$want_mail" ] || fail "the link buttons opened \"$links\", expected the installed page and $want_mail"
rm -f "$WINEPREFIX/drive_c/opened-links.txt"
for class in "${classes[@]}"; do
  $OVIDRAX_WINE reg delete "HKCR\\$class" /f >/dev/null 2>&1
  [ -e "$saved/$class.reg" ] && $OVIDRAX_WINE reg import "Z:${saved//\//\\}\\$class.reg" >/dev/null 2>&1
done
[ "$(cat "$windows/ovidrax.ini" "$windows/predictor.ini" 2>/dev/null)" = "$profile_before" ] ||
  fail "Cancel in the settings program changed the profile"

step "the uninstaller, page by page, removing the settings"
echo "[general]" >"$windows/ovidrax.ini"
echo "[general]" >"$windows/predictor.ini"
$OVIDRAX_WINE 'C:\Program Files\ovidrax\uninstall.exe' &
title="ovidrax $OVIDRAX_VERSION Uninstall"
if window=$(find_window "$title"); then
  shoot "$window" uninstall-confirm
  press "$window" Return
  sleep 2
  question=$(xdotool search --onlyvisible --name "^$title\$" | grep -v "^$window\$" | tail -1)
  if [ -n "$question" ]; then
    # Wine leaves this message box unpainted on the virtual display (the pages around it are
    # drawn); what its answer did is checked below.
    shoot "$question" uninstall-settings-question unchecked
    press "$question" Return
  else
    fail "no question about the settings"
  fi
  sleep 2
  shoot "$window" uninstall-finish
  press "$window" Return
else
  fail "no window \"$title\""
  wineserver -k  # the prefix's programs: a page nobody answers would wait for ever
fi
wineserver -w
expect 64 "" none
expect 32 "" none
[ -e "$windows/ovidrax.ini" ] || [ -e "$windows/predictor.ini" ] && fail "the settings were kept"
[ -e "$windows/../Program Files/ovidrax" ] && fail "the uninstaller's folder is still there"
[ -e "$WINEPREFIX/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/ovidrax settings.lnk" ] &&
  fail "the Start-menu entry is still there"

step "installed again with install.cmd, the profile as it was"
for ini in ovidrax.ini predictor.ini; do
  rm -f "$windows/$ini"
  [ -e "$saved/$ini" ] && cp "$saved/$ini" "$windows/$ini"
done
install_cmd 64 >/dev/null
expect 64 ovidrax.dll ours
expect 32 ovidrax.dll ours
finish
