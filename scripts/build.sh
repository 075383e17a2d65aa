#!/usr/bin/env bash
# Configures and builds everything into build/ (or $VORN_BUILD), or only
# the targets named, the unit tests and benchmarks too unless
# VORN_UNIT_TESTS=OFF; $VORN_JOBS parallel jobs (all cores by default).
# Optimised: the programs a person runs are built as a release carries
# them, their debug information split off beside them (<file>.debug). That
# information is the functions and their line tables only (-g1), enough for
# a backtrace or a profile: the full kind, with every variable, costs half
# as much again as the optimised compile itself.
# `build.sh --configure-only` only configures.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${VORN_BUILD:-$root/build}"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE="${VORN_BUILD_TYPE:-RelWithDebInfo}" \
  -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" \
  -DVORN_UNIT_TESTS="${VORN_UNIT_TESTS:-ON}" >/dev/null
[ "${1:-}" = --configure-only ] && exit 0
cmake --build "$build" -j "${VORN_JOBS:-$(nproc)}" ${1:+--target "$@"}
