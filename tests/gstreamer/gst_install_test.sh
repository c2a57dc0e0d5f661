#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-2-Clause
# After cmake --install into a fresh prefix, playbin plays an OVRX file with no environment but
# what the README names: GST_PLUGIN_PATH set to the folder the install put the plugin in (for a
# prefix that is not GStreamer's own). PATH is kept, and HOME is a fresh folder, so that
# GStreamer's registry of this run is its own.
#   gst_install_test.sh BUILD_FOLDER OVIDRAX_PROGRAM
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$1
ovidrax=$2
work=$(mktemp -d /tmp/ovidrax-gst-install-XXXXXX)
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
  echo "FAIL $*"
  failures=$((failures + 1))
}

cmake --install "$build" --prefix "$work/prefix" >"$work/install.log" || fail "cmake --install"
plugin=$(sed -n 's/^-- Installing: \(.*libgstovidrax\.so\)$/\1/p' "$work/install.log")
[ -f "$plugin" ] || fail "the install names no plugin it installed"
folder=$(dirname "$plugin")
gst_prefix=$(pkg-config --variable=prefix gstreamer-1.0)
gst_plugins=$(pkg-config --variable=pluginsdir gstreamer-1.0)
[ "$folder" = "$work/prefix${gst_plugins#"$gst_prefix"}" ] ||
  fail "the plugin went to $folder, not to GStreamer's plugin folder under the prefix"
echo "plugin: ${folder#"$work/"}"

vpxdec --limit=20 -o "$work/clip.y4m" "$root/media/launch.webm" 2>/dev/null || fail "vpxdec"
"$ovidrax" encode "$work/clip.y4m" "$work/clip.avi" --motion --quiet || fail "encode"
mkdir "$work/home"
played=$(env -i PATH="$PATH" HOME="$work/home" GST_PLUGIN_PATH="$folder" \
  gst-launch-1.0 -v playbin uri="file://$work/clip.avi" video-sink="fakesink silent=false" \
  audio-sink=fakesink 2>&1)
grep -q 'Got EOS from element "playbin0"' <<<"$played" || fail "playbin did not reach the end:
$played"
grep -q "OvidraxDec" <<<"$played" || fail "playbin did not choose ovidraxdec"
chains=$(grep -c "chain" <<<"$played")
[ "$chains" = 20 ] || fail "playbin showed $chains pictures, expected 20"

[ "$failures" -eq 0 ] && echo "all checks passed"
[ "$failures" -eq 0 ]
