#!/usr/bin/env bash
# The test command: sets up, then
#  1. the plain build (build/, or $VORN_BUILD) of what must run unsanitized:
#     the real agents' test and the programs it runs, and the layout check;
#  2. the sanitizer build (scripts/sanitize.sh): every unit and integration
#     test under ASan+UBSan, then each fuzz target for a few seconds.
# Arguments go to the plain build's CTest.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/setup.sh"
VORN_UNIT_TESTS=OFF "$root/scripts/build.sh" core_realagent_tests wendle panex fixture-agent
(
  cd "${VORN_BUILD:-$root/build}"
  ctest --output-on-failure -E RealRoad "$@"
  # The real agents run alone, as their screens' timing suffers under a
  # loaded machine; a run they lose to that timing gets one more try.
  ctest --output-on-failure -R RealRoad --repeat until-pass:2 "$@"
)
"$root/scripts/sanitize.sh"
