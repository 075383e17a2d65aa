#!/usr/bin/env bash
# Checks that the process environment is read only through base's env seam
# (env::process()) and set by no one: `getenv`, `secure_getenv`, `setenv`,
# `unsetenv` and `putenv` appear nowhere in the sources, tests, benchmarks
# and fuzz targets of the libraries and programs that link base, outside
# the env module (base/src/base/env/ and its tests). The stand-in and pane-server programs of platform/
# read their own variables as the programs they stand for do, and are not
# checked.
#
# Files that still set the process's environment are listed, with why, in
# scripts/check_env.pending; a listed file that no longer needs to be there
# is a fault too, so the list only shrinks.
# Prints each fault and exits 1 when there is one.
set -euo pipefail
root="${1:-$(cd "$(dirname "$0")/.." && pwd)}"
cd "$root"

pending_file=scripts/check_env.pending
pending="$(sed -n 's/^\([^#[:space:]][^[:space:]]*\).*/\1/p' "$pending_file" 2>/dev/null || true)"
words='\b(secure_getenv|getenv|setenv|unsetenv|putenv)\b'
dirs=()
for dir in base common core VornKit VornShared bench fuzz; do [[ -d "$dir" ]] && dirs+=("$dir"); done

found="$(
  { [[ ${#dirs[@]} -gt 0 ]] && grep -rlE --include='*.h' --include='*.hpp' --include='*.cpp' --include='*.cc' \
    --include='*.mm' --include='*.m' --include='*.swift' "$words" "${dirs[@]}"; } 2>/dev/null |
    grep -vE '^base/(src/base|tests)/env/' | sort || true
)"

faults=0
while read -r file; do
  [[ -z "$file" ]] && continue
  grep -qxF "$file" <<<"$pending" && continue
  grep -nE "$words" "$file" | sed "s|^|$file:|; s|$| (the process environment outside the env seam)|"
  faults=1
done <<<"$found"
while read -r file; do
  [[ -z "$file" ]] && continue
  grep -qxF "$file" <<<"$found" && continue
  echo "$pending_file: $file no longer touches the process environment; take it off the list"
  faults=1
done <<<"$pending"
exit "$faults"
