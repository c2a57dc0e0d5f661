#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-2-Clause
# What the two ovidrax.dll files show the loader, read from their PE headers: a DLL for the right
# machine, one export and it is DriverProc by its plain name (no "@20", no ordinal only), and
# imports from the platform's own system DLLs alone, so nothing of the compiler's runtime has to be
# shipped beside it. Likewise the Linux module of the native build: DriverProc its only export.
set -uo pipefail
objdump=x86_64-w64-mingw32-objdump
command -v "$objdump" >/dev/null || {
  echo "FAIL $objdump is not installed"
  exit 1
}
# Present on every Windows installation since long ago; msvcrt.dll is the system C library.
system_dlls=" advapi32.dll gdi32.dll kernel32.dll msvcrt.dll shell32.dll user32.dll winmm.dll "
status=0
fail() {
  echo "FAIL $*"
  status=1
}

for arch in 64 32; do
  bin=OVIDRAX_WIN${arch}_BIN
  dll=${!bin}/ovidrax.dll
  echo "== $dll"
  headers=$("$objdump" -p "$dll" 2>&1) || {
    fail "win$arch: $objdump cannot read $dll"
    continue
  }
  format=pei-x86-64
  [ "$arch" = 32 ] && format=pei-i386
  grep -q "file format $format\$" <<<"$headers" || fail "win$arch: not $format"
  characteristics=$(sed -n 's/^Characteristics 0x\([0-9a-f]*\)$/\1/p' <<<"$headers")
  (((0x${characteristics:-0} & 0x2000) != 0)) || fail "win$arch: the DLL flag is not set"

  # The export name table: "[   0] DriverProc" lines after its heading, up to the blank line.
  exports=$(sed -n '/^\[Ordinal\/Name Pointer\] Table/,/^$/s/^\s*\[ *[0-9]*\] //p' <<<"$headers")
  echo "exports: ${exports//$'\n'/ }"
  [ "$exports" = DriverProc ] || fail "win$arch: exports \"${exports//$'\n'/ }\", not DriverProc alone"

  imports=$(sed -n 's/^\s*DLL Name: //p' <<<"$headers" | tr '[:upper:]' '[:lower:]' | sort -u)
  echo "imports: ${imports//$'\n'/ }"
  [ -n "$imports" ] || fail "win$arch: no import table found"
  for name in $imports; do
    [[ $system_dlls == *" $name "* ]] || fail "win$arch: imports $name, not a system DLL"
  done
  # The two calls that tie it to the compression manager and the dialogs.
  grep -q "DefDriverProc" <<<"$headers" || fail "win$arch: DefDriverProc is not imported"
  grep -q "DialogBoxParamA" <<<"$headers" || fail "win$arch: DialogBoxParamA is not imported"
done
so=$OVIDRAX_NATIVE_BIN/driver/libovidrax.so
echo "== $so"
if [ ! -e "$so" ]; then
  fail "no $so (build the native tree first)"
else
  exports=$(nm -D --defined-only "$so" | awk '{ print $3 }')
  echo "exports: ${exports//$'\n'/ }"
  [ "$exports" = DriverProc ] || fail "libovidrax.so exports \"${exports//$'\n'/ }\", not DriverProc alone"
fi
exit $status
