#!/usr/bin/env bash
# Every source file of the repository starts with the licence line
# "SPDX-License-Identifier: BSD-2-Clause" in its own comment form (after a #! line, @echo off or
# a doctype). --check names the files without it and fails; without --check the line is added to
# them.
#
#   scripts/licence-lines.sh [--check]
set -euo pipefail
cd "$(dirname "$0")/.."
line='SPDX-License-Identifier: BSD-2-Clause'
check=false
[ "${1:-}" = --check ] && check=true
missing=0

add() { # file, comment start, comment end
  local f=$1 open=$2 close=${3:-} eol=''
  head -n 3 "$f" | grep -q "$line" && return 0
  if $check; then
    echo "no licence line: $f" >&2
    missing=$((missing + 1))
    return 0
  fi
  head -1 "$f" | grep -q $'\r$' && eol=$'\r'
  local text="$open $line${close:+ $close}$eol"
  if head -1 "$f" | grep -q -E '^(#!|@echo off|<!DOCTYPE)'; then
    { head -1 "$f"; printf '%s\n' "$text"; tail -n +2 "$f"; } >"$f.tmp"
  else
    { printf '%s\n' "$text"; cat "$f"; } >"$f.tmp"
  fi
  chmod --reference="$f" "$f.tmp"
  mv "$f.tmp" "$f"
}

while read -r f; do
  [ -f "$f" ] || continue
  case "$f" in
    */corpus/* | */crashes/*) ;;
    *.cpp | *.h | *.c | *.rc | *.h.in) add "$f" "//" ;;
    *.map) add "$f" "/*" "*/" ;;
    *.sh | *.py | *.cmake | CMakeLists.txt | */CMakeLists.txt | Makefile | *.pc.in | .ci/run) add "$f" "#" ;;
    *.nsi | *.nsh | *.inf | *.def) add "$f" ";" ;;
    *.cmd | *.bat) add "$f" "rem" ;;
    *.html) add "$f" "<!--" "-->" ;;
  esac
done < <(git ls-files)
if $check && [ "$missing" -gt 0 ]; then
  echo "$missing files without the licence line: scripts/licence-lines.sh adds it" >&2
  exit 1
fi
exit 0
