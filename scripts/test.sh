#!/usr/bin/env bash
# Sets up, builds and runs every test, in one clang build under
# AddressSanitizer and UndefinedBehaviorSanitizer, benchmarks included: the
# unit and integration tests with one short run of each benchmark, each fuzz
# target for a few seconds on its corpus, then the real agents' tests;
# prints CTest's summaries. Arguments go to CTest.
set -euo pipefail
exec "$(dirname "$0")/sanitize.sh" address "$@"
