#!/usr/bin/env bash
# Builds the project and its tests with clang 16 under the sanitizers and
# runs the tests there; any report fails the test it shows in.
#   scripts/sanitize.sh          # ASan+UBSan into build-sanitize/ (or $VORN_SANITIZE_BUILD):
#                                # every test and benchmark's smoke run, each fuzz
#                                # target for $VORN_FUZZ_SECONDS (3 s)
#                                # on its corpus, then the real agents' tests (what
#                                # scripts/test.sh runs)
#   scripts/sanitize.sh thread   # TSan into build-sanitize-thread/: every test but the
#                                # layout check and the real agents', as nearly all start
#                                # threads or run the service
# A warning in the build about the project's own code fails it
# (scripts/quiet_build.sh). $VORN_JOBS sets the build's parallel jobs (all
# cores by default); other arguments go to CTest.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
mode="${1:-address}"
shift || true
"$root/scripts/setup.sh" sanitize
jobs="${VORN_JOBS:-$(nproc)}"
case "$mode" in
  address)
    build="${VORN_SANITIZE_BUILD:-$root/build-sanitize}"
    sanitize=ON
    ;;
  thread)
    build="${VORN_SANITIZE_BUILD:-$root/build-sanitize-thread}"
    sanitize=thread
    ;;
  *)
    echo "Usage: scripts/sanitize.sh [address|thread] [ctest arguments]" >&2
    exit 2
    ;;
esac
# Unoptimised, with line tables only: the instrumented optimiser and full
# debug information cost more build time than the tests win back, and the
# reports still name each frame's line.
cmake -S "$root" -B "$build" -G Ninja -DVORN_SANITIZE="$sanitize" -DVORN_UNIT_TESTS=ON -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_C_COMPILER=clang-16 -DCMAKE_CXX_COMPILER=clang++-16 \
  -DCMAKE_C_FLAGS_DEBUG="-O0 -gline-tables-only" -DCMAKE_CXX_FLAGS_DEBUG="-O0 -gline-tables-only" >/dev/null
"$root/scripts/quiet_build.sh" "$build" -j "$jobs"

# The programs the tests start (wendle, panex, the fixture agents) are
# instrumented too and take the same options; a report ends the program.
# Reports name their lines through llvm-symbolizer (package llvm), given by
# its full path: Debian's clang 16 runtimes look only for
# /usr/bin/llvm-symbolizer-16, which package llvm doesn't install, and then
# print bare addresses.
symbolizer="$(command -v llvm-symbolizer-16 || command -v llvm-symbolizer || true)"
symbolize=""
if [ -n "$symbolizer" ]; then
  symbolize=":external_symbolizer_path=$(readlink -f "$symbolizer")"
else
  echo "sanitize.sh: no llvm-symbolizer (apt install llvm); reports will show addresses only" >&2
fi
export ASAN_OPTIONS="abort_on_error=1:detect_stack_use_after_return=1:strict_string_checks=1$symbolize"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1$symbolize"
export LSAN_OPTIONS="suppressions=$root/scripts/lsan-suppressions.txt"
# TSan leaves aside what it can only see inside the system's libcrypto (its
# reference counts are atomics TSan doesn't see; scripts/tsan-suppressions.txt).
export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$root/scripts/tsan-suppressions.txt$symbolize"
cd "$build"
if [ "$mode" = thread ]; then
  ctest --output-on-failure -j "$jobs" -E '^layers$|RealRoad' "$@"
  exit 0
fi
# Twice as many tests as cores: they spend about a third of their time
# waiting on the programs they start. The benchmarks' smoke runs come after,
# one a core, as they keep their cores busy and would slow the tests waiting
# beside them.
ctest --output-on-failure -j "$((2 * $(nproc)))" -E RealRoad -LE bench "$@"
ctest --output-on-failure -j "$(nproc)" -L bench "$@"
"$root/scripts/fuzz.sh" "$build" "${VORN_FUZZ_SECONDS:-3}" -1 "$(nproc)"
# The real agents run alone, as their screens' timing suffers under a loaded
# machine; a run they lose to that timing gets one more try.
ctest --output-on-failure -R RealRoad --repeat until-pass:2 "$@"
