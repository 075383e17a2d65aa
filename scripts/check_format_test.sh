#!/usr/bin/env bash
# The test of check_format.sh: a small tree formatted as clang-format
# writes it passes; a file with a line out of shape fails, named; --fix
# formats it, after which the tree passes again.
set -euo pipefail
check="$(cd "$(dirname "$0")" && pwd)/check_format.sh"
tree="$(mktemp -d)"
trap 'rm -rf "$tree"' EXIT
cp "$(dirname "$0")/../.clang-format" "$tree/"
mkdir -p "$tree/lib/src" "$tree/build/skipped"
printf 'int add(int a, int b) { return a + b; }\n' >"$tree/lib/src/good.cpp"
printf 'int   skipped( ) {return 0;}\n' >"$tree/build/skipped/left.cpp"

failures=0
if ! out="$("$check" "$tree" 2>&1)"; then
  echo "FAIL: the clean tree fails:"
  echo "$out"
  failures=1
fi
printf 'int   sub( int a,int b ) {return a-b;}\n' >"$tree/lib/src/bad.h"
if out="$("$check" "$tree" 2>&1)"; then
  echo "FAIL: a file out of shape passes"
  failures=1
elif [[ "$out" != "lib/src/bad.h: not as clang-format writes it (scripts/check_format.sh --fix)" ]]; then
  echo "FAIL: the file out of shape is told as:"
  echo "$out"
  failures=1
fi
"$check" --fix "$tree"
if ! out="$("$check" "$tree" 2>&1)"; then
  echo "FAIL: the tree fails after --fix:"
  echo "$out"
  failures=1
fi
exit "$failures"
