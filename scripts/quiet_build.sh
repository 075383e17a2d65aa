#!/usr/bin/env bash
# Builds a configured tree and fails when the build said a warning about the
# project's own code: a compiler's, the driver's or the linker's. A warning
# placed in a system header (/usr/...) is the library's, and is left alone.
# The output is shown as it comes and kept in <build>/build.log; ccache
# replays a cached file's warnings, so a warm build says them again.
#   scripts/quiet_build.sh <build folder> [cmake --build arguments...]
set -euo pipefail
[ $# -ge 1 ] || {
  echo "Usage: scripts/quiet_build.sh <build folder> [cmake --build arguments...]" >&2
  exit 2
}
build="$1"
shift
log="$build/build.log"
cmake --build "$build" "$@" 2>&1 | tee "$log"
if warnings="$(grep -E 'warning:' "$log" | grep -vE '^(In file included from )?/usr/' | sort -u)"; then
  echo "quiet_build.sh: $(printf '%s\n' "$warnings" | wc -l) warnings in the build of $build:" >&2
  printf '%s\n' "$warnings" >&2
  exit 1
fi
