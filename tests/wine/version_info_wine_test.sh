#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-2-Clause
# The version resources of everything we ship, read back through the platform by version_probe.exe
# (both DLLs, both builds of ovidrax.exe, the settings program and the setup program; the
# uninstaller, which has one of its own, in wine_setup.sh), and the INF's DriverVer: all from the
# project's version.
set -uo pipefail
status=0
probe() { # FOLDER FILE ORIGINAL_NAME [DESCRIPTION]
  (cd "$1" && $OVIDRAX_WINE "$OVIDRAX_WIN64_BIN/version_probe.exe" "${@:2}") || status=1
}
for bits in 64 32; do
  bin=OVIDRAX_WIN${bits}_BIN
  probe "${!bin}" ovidrax.dll ovidrax.dll
  probe "${!bin}" ovidrax.exe ovidrax.exe
done
probe "$OVIDRAX_PACKAGE" ovidrax-settings.exe ovidrax-settings.exe \
  "ovidrax settings: the codec's configuration dialog"
probe "$OVIDRAX_PACKAGE" ovidrax-setup.exe ovidrax-setup.exe \
  "ovidrax setup: the lossless video codec OVRX for Video for Windows"

echo "ovidrax.inf: $(grep DriverVer "$OVIDRAX_PACKAGE/ovidrax.inf" | tr -d '\r')"
grep -q "^DriverVer = [0-9/]*,$OVIDRAX_VERSION\.0"$'\r'"\$" "$OVIDRAX_PACKAGE/ovidrax.inf" || {
  echo "FAIL the INF's DriverVer is not $OVIDRAX_VERSION.0"
  status=1
}
exit $status
