#!/usr/bin/env bash
# Runs every fuzz target of a sanitizer build on a scratch copy of its
# corpus (the seeds in fuzz/corpus/ stay as they are), each for the given
# seconds or executions, whichever comes first, so many targets at a time,
# and prints one line per target: executions, seconds, coverage, findings.
#   scripts/fuzz.sh build-sanitize 3                  # the test command's smoke run
#   scripts/fuzz.sh build-sanitize 300 10000000 2     # the long run
#   scripts/fuzz.sh build-sanitize 300 10000000 2 vault envelope   # of some targets
# A crash, leak, time-out or running out of memory fails the run and
# leaves its input and the target's report in the scratch folder it names.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$1"
seconds="${2:-5}"
runs="${3:--1}"  # -1: no limit
parallel="${4:-1}"
shift $(($# < 4 ? $# : 4))
scratch="$(mktemp -d "${TMPDIR:-/tmp}/vorn-fuzz.XXXXXX")"

# One target: its line, or its report and a failure.
fuzz_one() {
  local name="$1" seeds=()
  local dir="$scratch/$name"
  # TMPDIR inside the scratch: what a target writes goes with it, even
  # when libFuzzer ends the run without running exit handlers.
  mkdir -p "$dir/corpus" "$dir/found" "$dir/tmp"
  [ -d "$root/fuzz/corpus/$name" ] && seeds=("$root/fuzz/corpus/$name")
  local start=$SECONDS
  if ! TMPDIR="$dir/tmp" "$build/fuzz/$name" -max_total_time="$seconds" -runs="$runs" -timeout=10 -rss_limit_mb=2048 \
    -print_final_stats=1 -artifact_prefix="$dir/found/" "$dir/corpus" "${seeds[@]}" >"$dir/log" 2>&1; then
    tail -n 60 "$dir/log"
    echo "fuzz: $name failed: $(ls "$dir/found" | tr '\n' ' ')(in $dir/found)" >&2
    return 1
  fi
  local units cov
  units="$(sed -n 's/^stat::number_of_executed_units: *//p' "$dir/log")"
  cov="$(grep -E '^#[0-9]+.*(DONE|INITED|pulse|NEW|REDUCE)' "$dir/log" | tail -n 1 | grep -oE 'cov: [0-9]+ ft: [0-9]+' || true)"
  printf 'fuzz: %-20s %10s runs %5ss  %-22s findings: %s\n' "$name" "${units:-?}" "$((SECONDS - start))" \
    "${cov:-cov: ? ft: ?}" "$(ls "$dir/found" | wc -l)"
}

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for src in "$root"/fuzz/*.cpp; do
    [ -e "$src" ] && targets+=("$(basename "$src" .cpp)")
  done
fi
[ ${#targets[@]} -gt 0 ] || { echo "fuzz: no targets"; exit 0; }
echo "fuzz: ${#targets[@]} targets, ${seconds}s each$([ "$runs" != -1 ] && echo " or $runs runs"), $parallel at a time"

failed=0
running=0
for name in "${targets[@]}"; do
  if [ "$running" -ge "$parallel" ]; then
    wait -n || failed=1
    running=$((running - 1))
  fi
  fuzz_one "$name" &
  running=$((running + 1))
done
while [ "$running" -gt 0 ]; do
  wait -n || failed=1
  running=$((running - 1))
done
if [ "$failed" = 1 ]; then
  echo "fuzz: a target failed; its input is kept in $scratch" >&2
  exit 1
fi
rm -rf "$scratch"
