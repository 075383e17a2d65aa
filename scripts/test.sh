#!/usr/bin/env bash
# Sets up, builds and runs every test; prints CTest's summary.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/setup.sh"
"$root/scripts/build.sh"
cd "${VORN_BUILD:-$root/build}"
ctest --output-on-failure -j "$(nproc)" "$@"
