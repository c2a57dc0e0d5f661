# SPDX-License-Identifier: BSD-2-Clause
# What the Wine test scripts that run a test program of ours beside the native tool share; sourced
# by them (run.sh runs only *_wine_test.sh). After `tool_beside_wine NAME SUBFOLDER...`:
#   $tool    the native ovidrax (the script ends with a FAIL line when it is not built)
#   $work    a fresh folder NAME in the run's artefacts, with the subfolders and config/, which the
#            tool's codec reads its profile from (XDG_CONFIG_HOME): no user settings take part
#   $status  0; check sets it to 1 on a failure, and the script exits with it
#   check DESCRIPTION COMMAND...   runs the command, prints "ok" or FAIL with its output
#   windows_path PATH              the path as Wine's drive Z: names it
#   run_program PROGRAM ARCH MODE DIR   PROGRAM.exe of that width under Wine, in its build folder

tool_beside_wine() {
  local name=$1
  shift
  tool=$OVIDRAX_NATIVE_BIN/tools/ovidrax
  [ -x "$tool" ] || tool=$OVIDRAX_NATIVE_BIN/bin/ovidrax
  if [ ! -x "$tool" ]; then
    echo "FAIL the native tool is not built (looked in $OVIDRAX_NATIVE_BIN/tools and /bin)"
    exit 1
  fi
  work=$(mkdir -p "$OVIDRAX_ARTEFACTS" && cd "$OVIDRAX_ARTEFACTS" && pwd)/$name
  rm -rf "$work"
  mkdir -p "$work/config"
  for folder in "$@"; do mkdir -p "$work/$folder"; done
  export XDG_CONFIG_HOME=$work/config
  status=0
  log=$work/step.log
}

check() {
  local what=$1
  shift
  if "$@" >"$log" 2>&1; then
    echo "ok   $what"
  else
    echo "FAIL $what"
    sed 's/^/    /' "$log" | tail -20
    status=1
  fi
}

windows_path() {
  printf 'Z:%s' "${1//\//\\}"
}

run_program() {
  local program=$1 bin=OVIDRAX_WIN$2_BIN
  echo "== $program $3 (win$2)"
  if ! (cd "${!bin}" && $OVIDRAX_WINE "./$program.exe" "$3" "$(windows_path "$4")"); then
    echo "FAIL $program $3 (win$2)"
    status=1
  fi
}
