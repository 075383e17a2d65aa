#!/usr/bin/env bash
# The test of check_env.sh: a small tree that passes, then each fault
# planted in a copy of it, which must fail with the fault's line.
set -euo pipefail
check="$(cd "$(dirname "$0")" && pwd)/check_env.sh"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

clean="$work/clean"
write() { mkdir -p "$(dirname "$clean/$1")" && printf '%s\n' "$2" >"$clean/$1"; }
write base/src/base/env/env.cpp 'const char* value = std::getenv(name);'
write base/tests/env/env_test.cpp 'EXPECT_EQ(env::process().get("PATH"), std::getenv("PATH"));'
write core/src/settings/settings.cpp 'auto home = env.home();  // my_getenv_like names are fine'
write core/tests/old/old_test.cpp 'setenv("HOME", "/h", 1);'
write platform/agents/main.cpp 'const char* record = getenv("FIXTURE_RECORD");'
write scripts/check_env.pending '# file  why
core/tests/old/old_test.cpp  its code under test reads the process environment'

failures=0
if ! out="$("$check" "$clean" 2>&1)"; then
  echo "FAIL: the clean tree fails:"
  echo "$out"
  failures=1
fi

# Each case: a file, the line added to it (created when missing), and the
# fault that must be printed.
cases=(
  'core/tests/a/a_test.cpp|  setenv("PATH", "/x", 1);|core/tests/a/a_test.cpp:1:  setenv("PATH", "/x", 1); (the process environment outside the env seam)'
  'core/src/a/a.cpp|if (getenv("HOME")) {}|core/src/a/a.cpp:1:if (getenv("HOME")) {} (the process environment outside the env seam)'
  'bench/a_bench.cpp|unsetenv("TZ");|bench/a_bench.cpp:1:unsetenv("TZ"); (the process environment outside the env seam)'
  'fuzz/a.cpp|putenv(line);|fuzz/a.cpp:1:putenv(line); (the process environment outside the env seam)'
  'VornKit/src/a/a.cpp|secure_getenv("HOME");|VornKit/src/a/a.cpp:1:secure_getenv("HOME"); (the process environment outside the env seam)'
  'base/tests/json/json_test.cpp|std::getenv("PATH");|base/tests/json/json_test.cpp:1:std::getenv("PATH"); (the process environment outside the env seam)'
  'scripts/check_env.pending|core/tests/gone_test.cpp  moved|scripts/check_env.pending: core/tests/gone_test.cpp no longer touches the process environment; take it off the list'
)
for case in "${cases[@]}"; do
  IFS='|' read -r file line fault <<<"$case"
  tree="$work/case"
  rm -rf "$tree" && cp -r "$clean" "$tree"
  mkdir -p "$(dirname "$tree/$file")" && printf '%s\n' "$line" >>"$tree/$file"
  if out="$("$check" "$tree" 2>&1)"; then
    echo "FAIL: $file with '$line' passes"
    failures=1
  elif ! grep -qxF "$fault" <<<"$out"; then
    echo "FAIL: $file with '$line' prints:"
    echo "$out"
    echo "instead of: $fault"
    failures=1
  fi
done
exit "$failures"
