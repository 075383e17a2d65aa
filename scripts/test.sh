#!/usr/bin/env bash
# Sets up, builds and runs every test; prints CTest's summary.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/setup.sh"
"$root/scripts/build.sh"
cd "${VORN_BUILD:-$root/build}"
ctest --output-on-failure -j "$(nproc)" -E RealRoad "$@"
# The real agents run alone, as their screens' timing suffers under a loaded
# machine; a run they lose to that timing gets one more try.
ctest --output-on-failure -R RealRoad --repeat until-pass:2 "$@"
