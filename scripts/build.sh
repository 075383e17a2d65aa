#!/usr/bin/env bash
# Configures and builds everything into build/ (or $VORN_BUILD), or only
# the targets named, the unit tests and benchmarks too unless
# VORN_UNIT_TESTS=OFF; $VORN_JOBS parallel jobs (all cores by default).
# Optimised: the programs a person runs are built as a release carries
# them, their debug information split off beside them (<file>.debug).
# `build.sh --configure-only` only configures.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${VORN_BUILD:-$root/build}"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE="${VORN_BUILD_TYPE:-RelWithDebInfo}" \
  -DVORN_UNIT_TESTS="${VORN_UNIT_TESTS:-ON}" >/dev/null
[ "${1:-}" = --configure-only ] && exit 0
cmake --build "$build" -j "${VORN_JOBS:-$(nproc)}" ${1:+--target "$@"}
