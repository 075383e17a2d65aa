#!/usr/bin/env bash
# Runs every fuzz target of a sanitizer build for the given seconds each,
# on a scratch copy of its corpus (the seeds in fuzz/corpus/ stay as they are).
#   scripts/fuzz.sh build-sanitize 5        # the test command's smoke run
#   scripts/fuzz.sh build-sanitize 3600     # a long run
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$1"
seconds="${2:-5}"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
found=0
for src in "$root"/fuzz/*.cpp; do
  [ -e "$src" ] || continue
  name="$(basename "$src" .cpp)"
  found=1
  mkdir -p "$scratch/$name"
  seeds=()
  [ -d "$root/fuzz/corpus/$name" ] && seeds=("$root/fuzz/corpus/$name")
  echo "fuzz: $name for ${seconds}s"
  "$build/fuzz/$name" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="$scratch/" "$scratch/$name" "${seeds[@]}" 2>"$scratch/$name.log" || {
    tail -n 60 "$scratch/$name.log"
    echo "fuzz: $name failed" >&2
    exit 1
  }
  grep -E "^stat::number_of_executed_units" "$scratch/$name.log" | sed "s/^/fuzz: $name /" || true
done
[ "$found" = 1 ] || echo "fuzz: no targets"
