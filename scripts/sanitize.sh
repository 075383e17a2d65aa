#!/usr/bin/env bash
# Builds the tests and the fuzz targets with clang under AddressSanitizer and
# UndefinedBehaviorSanitizer (into build-sanitize/, or $VORN_SANITIZE_BUILD),
# runs every test there, then each fuzz target briefly on its corpus.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${VORN_SANITIZE_BUILD:-$root/build-sanitize}"
cmake -S "$root" -B "$build" -G Ninja -DVORN_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_C_COMPILER=clang-16 -DCMAKE_CXX_COMPILER=clang++-16 \
  -DCMAKE_C_FLAGS_DEBUG="-O1 -gline-tables-only" -DCMAKE_CXX_FLAGS_DEBUG="-O1 -gline-tables-only" >/dev/null
cmake --build "$build" -j "$(nproc)"

export ASAN_OPTIONS="abort_on_error=1:detect_stack_use_after_return=1:strict_string_checks=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
(cd "$build" && ctest --output-on-failure -j "$(nproc)")
"$root/scripts/fuzz.sh" "$build" "${VORN_FUZZ_SECONDS:-5}"
