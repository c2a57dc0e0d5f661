#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-2-Clause
# ovidrax-setup.exe on 64-bit Windows, in a fresh prefix of its own (see wine_setup.sh).
set -uo pipefail
windows_bits=64
source "$(dirname "$0")/wine_setup.sh"
setup_suite
