#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-2-Clause
# Runs every fuzz target of a fuzz build (make fuzz) for SECONDS each, all at once, sharing JOBS
# worker processes among them. Each target starts from its committed corpus
# (tests/fuzz/corpus/NAME) and grows a working copy in BUILD/fuzz-corpus/NAME; what it finds
# (crash, leak, time-out or memory blow-up inputs) lands in BUILD/fuzz-findings/NAME, and its log
# in BUILD/fuzz-logs/NAME.log. Memory limits are those of real use: an input that makes a target
# take more than about 2 GB is a finding. Exits non-zero when any target found something.
#
#   scripts/fuzz.sh BUILD [SECONDS] [JOBS] [TARGET...]
set -uo pipefail

build=${1:?usage: scripts/fuzz.sh BUILD [SECONDS] [JOBS] [TARGET...]}
seconds=${2:-180}
jobs=${3:-$(nproc)}
shift $(($# < 3 ? $# : 3))
root=$(cd "$(dirname "$0")/.." && pwd)
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for dir in "$root"/tests/fuzz/corpus/*/; do targets+=("$(basename "$dir")"); done
fi
per_target=$((jobs / ${#targets[@]}))
[ "$per_target" -ge 1 ] || per_target=1

# The targets' scratch files (the driver's profile folder) go into one folder of this run, removed
# at the end: in fork mode libFuzzer ends its children without their exit handlers.
scratch=$(mktemp -d /dev/shm/ovidrax-fuzz-run.XXXXXX 2>/dev/null || mktemp -d)
trap 'rm -rf "$scratch"' EXIT
export OVIDRAX_FUZZ_SCRATCH=$scratch

pids=()
for t in "${targets[@]}"; do
  program=$build/tests/fuzz/${t}_fuzz
  [ -x "$program" ] || { echo "fuzz: $program is not built (make fuzz builds it)" >&2; exit 1; }
  corpus=$build/fuzz-corpus/$t
  findings=$build/fuzz-findings/$t
  # Findings of an earlier run are gone: copy the ones to keep into tests/fuzz/crashes/NAME.
  rm -rf "$findings"
  mkdir -p "$corpus" "$findings" "$build/fuzz-logs"
  options=(-max_total_time="$seconds" -rss_limit_mb=2048 -malloc_limit_mb=2048 -timeout=60 -report_slow_units=60
           -artifact_prefix="$findings/" -print_final_stats=1)
  # One process fuzzes in place; more share the work through libFuzzer's fork mode.
  [ "$per_target" -gt 1 ] && options+=(-fork="$per_target")
  "$program" "${options[@]}" "$corpus" "$root/tests/fuzz/corpus/$t" \
    >"$build/fuzz-logs/$t.log" 2>&1 &
  pids+=($!)
done

status=0
for i in "${!targets[@]}"; do
  t=${targets[$i]}
  wait "${pids[$i]}" || status=1
  log=$build/fuzz-logs/$t.log
  # The last status line: "#RUNS: cov: ..." in fork mode, "#RUNS DONE cov: ..." otherwise.
  summary=$(grep -E '^#[0-9]+(: |[[:space:]]+DONE[[:space:]]+)cov:' "$log" | tail -1)
  # Slow units are not findings: on a shared machine a stall makes any input slow.
  found=$(find "$build/fuzz-findings/$t" -type f ! -name "slow-unit-*" | wc -l)
  echo "fuzz: $t: ${summary:-no status line (see $log)}; $found findings"
  [ "$found" -eq 0 ] || status=1
done
[ $status -eq 0 ] || echo "fuzz: findings (or failures) above; inputs in $build/fuzz-findings, logs in $build/fuzz-logs" >&2
exit $status
