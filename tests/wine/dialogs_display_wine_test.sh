#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-2-Clause
# The configuration dialog and the About box on a display: dialog_probe.exe works both through
# the compression manager for both architectures; the 64-bit run also stops at each dialog for a
# screenshot of the screen (xwd -root), cut to the dialog and saved as PNG into the artefacts and
# into docs/ for the README.
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
shots=$OVIDRAX_ARTEFACTS/screenshots
rm -rf "$shots"
mkdir -p "$shots" "$root/docs"
status=0

# Takes each screenshot the probe asks for until the probe (process $1) ends.
serve_screenshots() {
  local probe=$1 ready name left top right bottom
  while kill -0 "$probe" 2>/dev/null; do
    for ready in "$shots"/*.ready; do
      [ -e "$ready" ] || continue
      name=$(basename "$ready" .ready)
      # Written by a Windows program: the line ends in CR LF.
      read -r left top right bottom < <(tr -d '\r' <"$ready") || continue
      [ -n "${bottom:-}" ] || continue
      xwd -root -silent -display "$DISPLAY" >"$shots/$name.xwd" &&
        convert "xwd:$shots/$name.xwd" -crop "$((right - left))x$((bottom - top))+$left+$top" +repage \
          -strip -define png:exclude-chunks=date,time \
          "$shots/$name.png" || echo "screenshot $name failed"
      rm -f "$shots/$name.xwd" "$ready"
      touch "$shots/$name.done"
    done
    sleep 0.1
  done
}

echo "== win64, with screenshots"
(cd "$OVIDRAX_WIN64_BIN" && exec $OVIDRAX_WINE ./dialog_probe.exe "Z:${shots//\//\\}") &
probe=$!
serve_screenshots "$probe"
wait "$probe" || status=1

# Each shot as large as its dialog (at least the template's size in pixels) and with something
# drawn in it: a blank or black screen has one or two colours.
for name in config-dialog about-dialog; do
  if [ ! -s "$shots/$name.png" ]; then
    echo "FAIL no screenshot $name.png"
    status=1
    continue
  fi
  read -r width height colours < <(identify -format '%w %h %k\n' "$shots/$name.png")
  echo "$name.png: ${width}x$height, $colours colours"
  if [ "${width:-0}" -lt 200 ] || [ "${height:-0}" -lt 80 ] || [ "${colours:-0}" -lt 4 ]; then
    echo "FAIL $name.png does not show a dialog"
    status=1
    continue
  fi
  cp "$shots/$name.png" "$root/docs/$name.png"
done

echo "== win32"
(cd "$OVIDRAX_WIN32_BIN" && $OVIDRAX_WINE ./dialog_probe.exe) || status=1
exit $status
