#!/usr/bin/env bash
# The test of quiet_build.sh: a small tree that builds without a word
# passes; a warning in its own code, or a failed build, fails it.
set -euo pipefail
check="$(cd "$(dirname "$0")" && pwd)/quiet_build.sh"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

mkdir -p "$work/tree"
printf '%s\n' 'cmake_minimum_required(VERSION 3.25)' 'project(Quiet LANGUAGES CXX)' \
  'add_compile_options(-Wall)' 'add_executable(quiet main.cpp)' >"$work/tree/CMakeLists.txt"

failures=0
# Each case: the program's source, whether the build must pass, and a line the
# failure must print.
cases=(
  '#include <vector>
int main() { std::vector<int> v{1}; return v[0]; }|pass|'
  'int main() { int unused = 1; return 0; }|fail|main.cpp:1:18: warning: unused variable'
  'int main() { return missing; }|fail|error:'
)
for case in "${cases[@]}"; do
  IFS='|' read -r -d '' source outcome line <<<"$case" || true
  line="${line%$'\n'}"
  printf '%s\n' "$source" >"$work/tree/main.cpp"
  rm -rf "$work/build"
  cmake -S "$work/tree" -B "$work/build" -G Ninja -DCMAKE_CXX_COMPILER=g++ >/dev/null
  if out="$("$check" "$work/build" 2>&1)"; then
    [ "$outcome" = pass ] && continue
    echo "FAIL: passes:"
    echo "$source"
    failures=1
  elif [ "$outcome" = pass ]; then
    echo "FAIL: fails:"
    echo "$source"
    echo "$out"
    failures=1
  elif ! grep -qF "$line" <<<"$out"; then
    echo "FAIL: prints:"
    echo "$out"
    echo "without: $line"
    failures=1
  fi
done
exit "$failures"
