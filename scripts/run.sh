#!/usr/bin/env bash
# Sets up, builds and starts the main job.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/setup.sh"
"$root/scripts/build.sh"
exec "${VORN_BUILD:-$root/build}/core/wendle" "$@"
