#!/usr/bin/env bash
# Fails when a C++ source of the tree (build folders, hidden ones and
# node_modules left out) differs from what clang-format makes of it under
# the tree's .clang-format, and names each such file. With --fix it
# formats them in place instead: the one command of a tree-wide reformat.
#   scripts/check_format.sh [--fix] [ROOT]
# It takes clang-format 16 (scripts/setup.sh installs it), as each version
# formats a little differently.
set -euo pipefail
fix=false
if [[ "${1:-}" == --fix ]]; then
  fix=true
  shift
fi
root="${1:-$(cd "$(dirname "$0")/.." && pwd)}"
format="$(command -v clang-format-16 || true)"
if [[ -z "$format" ]]; then
  echo "check_format.sh: no clang-format-16 (scripts/setup.sh sanitize installs it)" >&2
  exit 1
fi
cd "$root"

sources() {
  find . \( -name 'build*' -o -name '.?*' -o -name node_modules \) -prune -o -type f \
    \( -name '*.h' -o -name '*.hpp' -o -name '*.cpp' -o -name '*.cc' -o -name '*.c' \) -print0
}

if $fix; then
  sources | xargs -0 -r -n 64 -P 4 "$format" -i
  exit 0
fi
# Each file that would change, once, from clang-format's own reports.
drift="$(sources | xargs -0 -r -n 64 -P 4 "$format" --dry-run 2>&1 |
  sed -n 's|^\./\([^:]*\):[0-9]*:[0-9]*: warning: code should be clang-formatted.*|\1|p' | sort -u)"
[[ -z "$drift" ]] && exit 0
echo "$drift" | sed 's/$/: not as clang-format writes it (scripts\/check_format.sh --fix)/'
exit 1
