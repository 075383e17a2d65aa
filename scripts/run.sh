#!/usr/bin/env bash
# Sets up, builds and starts the main job: the app's stand-in, which starts
# the service. The person's pane server is started first when none runs.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${VORN_BUILD:-$root/build}"
"$root/scripts/setup.sh"
"$root/scripts/build.sh"
# The service runs panex from the search path, for the person's pane
# server and its own.
export PATH="$build/platform/panex:$PATH"
if ! panex pane list >/dev/null 2>&1; then
  echo "run: starting your pane server (panex server stop ends it)"
  nohup panex server >/dev/null 2>&1 &
  for _ in $(seq 50); do panex pane list >/dev/null 2>&1 && break; sleep 0.1; done
fi
exec "$build/platform/app/Vorn.app/Contents/MacOS/vorn-app" "$@"
