#!/usr/bin/env bash
# Checks the layout rules that the compiler can't: an include in core/src
# points only to its own layer or a lower one (the layers are the table of
# core/src/README.md), and no header path is shipped by two libraries.
# Prints each fault and exits 1 when there is one.
set -euo pipefail
root="${1:-$(cd "$(dirname "$0")/.." && pwd)}"
cd "$root"

# Each line "file included" of core/src, paths relative to core/src; a
# line "file -" for every file, so each one is checked against the table.
includes() {
  find core/src -name '*.h' -o -name '*.cpp' | sed 's|^core/src/||; s|$| -|'
  grep -rHo --include='*.h' --include='*.cpp' '^[[:space:]]*#[[:space:]]*include[[:space:]]*"[^"]*"' core/src |
    sed 's|^core/src/||; s|:.*"\(.*\)"$| \1|'
}

layers="$(
  includes | awk '
    NR == FNR {
      if (match($0, /^\| `[^`]+` \| [0-9]+ \|/)) {
        split($0, cell, "|"); name = cell[2]; gsub(/[` ]/, "", name); level = cell[3]; gsub(/ /, "", level)
        layer[name] = level
      }
      next
    }
    # The layer of a path: its longest listed prefix.
    function layer_of(path,   key, best) {
      best = ""
      for (key in layer)
        if ((path == key || index(path, key "/") == 1 || index(path, key ".") == 1) && length(key) > length(best)) best = key
      return best == "" ? "" : layer[best]
    }
    $2 == "-" { known[$0] = 1 }
    {
      own = layer_of($1)
      if (own == "") { if (!(($1) in told)) print "core/src/" $1 ": its module is not in core/src/README.md"; told[$1] = 1; next }
      if ($2 == "-" || !(($2 " -") in known)) next
      theirs = layer_of($2)
      if (theirs != "" && theirs + 0 > own + 0) print "core/src/" $1 " (layer " own ") includes " $2 " (layer " theirs ")"
    }' core/src/README.md -
)"

# Each library's headers by the path they are included as: its include
# folder, then the part of it that the library ships.
libraries=(base/src:. core/src:. common/src:. VornShared/src:. VornKit/src:. platform/panex/src:. platform/agents/src:.
  core/tests:support)
duplicates="$(
  for lib in "${libraries[@]}"; do
    [[ -d "${lib%%:*}/${lib#*:}" ]] || continue
    (cd "${lib%%:*}" && find "${lib#*:}" -name '*.h' | sed "s|^\./||; s|$| ${lib%%:*}|")
  done | sort | awk '{ if ($1 == last) print $1 " is in " libs " and " $2; last = $1; libs = $2 }'
)"

faults="$(printf '%s\n%s' "$layers" "$duplicates" | sed '/^$/d')"
[[ -z "$faults" ]] && exit 0
echo "$faults"
exit 1
