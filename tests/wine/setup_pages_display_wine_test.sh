#!/usr/bin/env bash
# The setup program and its uninstaller as a user sees them, on a display: each page is found
# by its window title, shot (xwd, cut to the window) into the artefacts, and answered with the
# keyboard: Welcome (Next), the finish page (Finish); the uninstaller's confirmation
# (Uninstall), its question about the settings (Yes: removed) and its last page (Close). The
# files and entries are checked after each. Leaves the codec installed (install.cmd), as run.sh
# had it, with the profile files as they were.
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

step "installed again with install.cmd, the profile as it was"
for ini in ovidrax.ini predictor.ini; do
  rm -f "$windows/$ini"
  [ -e "$saved/$ini" ] && cp "$saved/$ini" "$windows/$ini"
done
install_cmd 64 >/dev/null
expect 64 ovidrax.dll ours
expect 32 ovidrax.dll ours
finish
