# SPDX-License-Identifier: BSD-2-Clause
# Helpers for the install tests (sourced): the codec's registry entries and files in the prefix,
# and checks of them. Needs WINEPREFIX, OVIDRAX_WINE, OVIDRAX_WINE64 and OVIDRAX_PACKAGE.
drivers32='HKLM\Software\Microsoft\Windows NT\CurrentVersion\Drivers32'
windows=$WINEPREFIX/drive_c/windows
failures=0

# The data of vidc.OVRX (or the value $2) in registry view $1 (32 or 64); empty when absent.
entry() {
  $OVIDRAX_WINE reg query "$drivers32" /v "${2:-vidc.OVRX}" "/reg:$1" 2>/dev/null |
    tr -d '\r' | awk -v name="${2:-vidc.OVRX}" 'tolower($1) == tolower(name) {
      sub(/^[ \t]*[^ \t]+[ \t]+[^ \t]+[ \t]+/, ""); print }'
}

set_entry() { # VIEW DATA [NAME]
  $OVIDRAX_WINE reg add "$drivers32" /v "${3:-vidc.OVRX}" /d "$2" /f "/reg:$1" >/dev/null 2>&1
}

delete_entry() { # VIEW [NAME]
  $OVIDRAX_WINE reg delete "$drivers32" /v "${2:-vidc.OVRX}" /f "/reg:$1" >/dev/null 2>&1 || true
}

# The system folder of registry view $1; on 32-bit Windows (windows_bits=32) the only one.
windows_bits=64
system_folder() {
  if [ "$1" = 64 ] || [ "$windows_bits" = 32 ]; then echo "$windows/system32"; else echo "$windows/syswow64"; fi
}

fail() {
  echo "  check failed: $*"
  failures=$((failures + 1))
}

# expect VIEW ENTRY FILE: the entry's data ("" for none) and the file ovidrax.dll of that view's
# folder: "ours" (the package's DLL of that width, byte for byte) or "none".
expect() {
  local view=$1 want_entry=$2 want_file=$3 actual file
  actual=$(entry "$view")
  [ "$actual" = "$want_entry" ] || fail "view $view: vidc.OVRX is \"$actual\", expected \"$want_entry\""
  file=$(system_folder "$view")/ovidrax.dll
  if [ "$want_file" = ours ]; then
    cmp -s "$file" "$OVIDRAX_PACKAGE/ovidrax$view.dll" || fail "view $view: $file is not the package's DLL"
  elif [ -e "$file" ]; then
    fail "view $view: $file is still there"
  fi
}

expect_status() { # ACTUAL EXPECTED WHAT
  [ "$1" = "$2" ] || fail "$3 exited with $1, expected $2"
}

# Runs install.cmd from the package folder with the 64-bit or the 32-bit command interpreter.
install_cmd() { # 64|32 ARGUMENTS...
  local bits=$1
  shift
  if [ "$bits" = 64 ]; then
    (cd "$OVIDRAX_PACKAGE" && $OVIDRAX_WINE64 cmd /c install.cmd "$@")
  else
    (cd "$OVIDRAX_PACKAGE" && $OVIDRAX_WINE 'C:\windows\syswow64\cmd.exe' /c install.cmd "$@")
  fi
}

# One named step: prints it, runs the commands after it, reports its failures.
step() {
  echo "== $*"
}

finish() {
  if [ "$failures" -eq 0 ]; then
    echo "all checks passed"
    exit 0
  fi
  echo "$failures checks failed"
  exit 1
}
