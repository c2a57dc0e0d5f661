#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-2-Clause
# The host-name test program run under the names of the hosts the codec treats specially, in a
# folder of their own and in mixed letter case, for both architectures.
set -uo pipefail
status=0
for arch in 64 32; do
  bin=OVIDRAX_WIN${arch}_BIN
  folder=$OVIDRAX_ARTEFACTS/hosts-win$arch
  mkdir -p "$folder"
  for name in premiere.exe VEDITOR.EXE AfterFX.exe; do
    cp "${!bin}/host_flags_wine_test.exe" "$folder/$name"
    echo "== $name (win$arch)"
    if ! (cd "$folder" && $OVIDRAX_WINE "./$name"); then
      echo "FAIL $name (win$arch)"
      status=1
    fi
  done
done
exit $status
