#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-2-Clause
# The golden files through ovidrax.exe of both widths: the 32-bit build codes and decodes them to
# the same bytes as the 64-bit one and the native tool (tests/golden/README.md).
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
status=0
for arch in 64 32; do
  bin=OVIDRAX_WIN${arch}_BIN
  echo "== ovidrax.exe (win$arch)"
  "$root/tests/golden/golden_test.sh" "${!bin}/ovidrax.exe" $OVIDRAX_WINE || status=1
done
exit $status
