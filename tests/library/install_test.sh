#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-2-Clause
# cmake --install puts the library where a C program finds it through pkg-config: the shared
# library with its SONAME and version, exporting the functions of the header and nothing else, the
# header, ovidrax.pc (for any prefix). The C example of docs/ built with
# `pkg-config --cflags --libs ovidrax` against the installed copy encodes and decodes.
#   install_test.sh BUILD_FOLDER
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$1
work=$(mktemp -d /tmp/ovidrax-install-XXXXXX)
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix
failures=0
fail() {
  echo "FAIL $*"
  failures=$((failures + 1))
}

cmake --install "$build" --prefix "$prefix" >"$work/install.log" || fail "cmake --install"
header=$prefix/include/ovidrax/ovidrax.h
[ -f "$header" ] || fail "no header in include/ovidrax"
pc=$(find "$prefix" -name ovidrax.pc)
[ -n "$pc" ] || fail "no ovidrax.pc"
library=$(find "$prefix" -name 'libovidrax.so.*.*.*')
[ -n "$library" ] || fail "no versioned libovidrax.so"
soname=$(readelf -d "$library" | sed -n 's/.*Library soname: \[\(.*\)\].*/\1/p')
[ "$soname" = libovidrax.so.1 ] || fail "SONAME is '$soname'"
[ -L "$(dirname "$library")/libovidrax.so" ] || fail "no libovidrax.so link for the linker"
echo "installed $(basename "$library") (SONAME $soname)"

# Every exported function is one of the header's, and every one of the header's is exported.
exported=$(nm -D --defined-only "$library" | awk '$2 == "T" { print $3 }' | sort)
declared=$(grep -o 'ovidrax_[a-z_]*(' "$header" | tr -d '(' | sort -u)
others=$(nm -D --defined-only "$library" | awk '$2 != "T" && $2 != "A" { print $3 }')
[ "$exported" = "$declared" ] || fail "exported functions differ from the header's:
$(diff <(echo "$exported") <(echo "$declared"))"
[ -z "$others" ] || fail "also exported: $others"
echo "exports: $(echo "$exported" | wc -l) functions, those of the header"

export PKG_CONFIG_PATH=$(dirname "$pc")
[ "$(pkg-config --modversion ovidrax)" = "$(sed -n 's/^project(ovidrax VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt")" ] ||
  fail "pkg-config gives version $(pkg-config --modversion ovidrax)"
# shellcheck disable=SC2046 # the flags are words
cc -std=c99 -Wall -Wextra -Werror "$root/docs/ovidrax_example.c" $(pkg-config --cflags --libs ovidrax) \
  -o "$work/example" || fail "the example does not build with pkg-config's flags"
LD_LIBRARY_PATH=$(pkg-config --variable=libdir ovidrax) "$work/example" || fail "the example failed"

[ "$failures" -eq 0 ] && echo "all checks passed"
[ "$failures" -eq 0 ]
