#!/usr/bin/env bash
# Sets up, builds and runs every test, in one clang build under
# AddressSanitizer and UndefinedBehaviorSanitizer: the unit and integration
# tests, each fuzz target for a few seconds on its corpus, then the real
# agents' tests; prints CTest's summaries. Arguments go to CTest.
set -euo pipefail
exec "$(dirname "$0")/sanitize.sh" address "$@"
