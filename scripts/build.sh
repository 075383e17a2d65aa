#!/usr/bin/env bash
# Configures and builds everything into build/ (or $VORN_BUILD), or only
# the targets named, the unit tests and benchmarks too unless
# VORN_UNIT_TESTS=OFF; $VORN_JOBS parallel jobs (all cores by default).
# Optimised and without debug information, as a release carries the
# programs: the app copies the service into each person's data folder. Even
# the least kind (functions and line tables) cost a tenth of a first build;
# the sanitizer builds keep theirs.
# A warning about the project's own code fails it (scripts/quiet_build.sh).
# `build.sh --configure-only` only configures.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${VORN_BUILD:-$root/build}"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE="${VORN_BUILD_TYPE:-Release}" \
  -DCMAKE_C_FLAGS_RELEASE="-O2 -DNDEBUG" -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG" \
  -DVORN_UNIT_TESTS="${VORN_UNIT_TESTS:-ON}" >/dev/null
[ "${1:-}" = --configure-only ] && exit 0
"$root/scripts/quiet_build.sh" "$build" -j "${VORN_JOBS:-$(nproc)}" ${1:+--target "$@"}
