#!/usr/bin/env bash
# Checks the layout rules that the compiler can't. Each include of a
# library's sources is resolved as the compiler resolves it: a quoted one
# beside the including file first, then in the libraries' include folders
# (those the CMakeLists give vorn_library). Then:
# - no include climbs out of a folder with `../`;
# - a header of the project is included in quotes, never in angle brackets;
# - only a module's own files include its `internal/` headers;
# - in a library whose README.md has a module table (core/src), an include
#   points only to its own layer or a lower one, and every file's module is
#   in the table; the other libraries' headers stand below every layer;
# - no header path is shipped by two libraries.
# Prints each fault and exits 1 when there is one.
set -euo pipefail
root="${1:-$(cd "$(dirname "$0")/.." && pwd)}"
cd "$root"

# The project's CMakeLists, build folders and hidden ones left out.
cmake_files() {
  find . \( -name 'build*' -o -name '.?*' -o -name node_modules \) -prune -o -name CMakeLists.txt -print |
    sed 's|^\./||'
}

# The include folders of the libraries, one a line, relative to the root.
roots="$(
  cmake_files | while read -r file; do
    dir="$(dirname "$file")"
    sed -n 's|.*vorn_library([^ ]* [^ ]* ${CMAKE_CURRENT_SOURCE_DIR}/\([^ )]*\)).*|\1|p' "$file" |
      sed "s|^|$dir/|; s|^\./||"
  done | sort -u
)"

# Every source and header of the libraries, "F path".
sources() {
  for dir in $roots; do
    [[ -d "$dir" ]] && find "$dir" -name '*.h' -o -name '*.hpp' -o -name '*.cpp'
  done | sed 's|^|F |'
}

# Every include of those files, "I file kind path" with kind " or <.
includes() {
  for dir in $roots; do
    [[ -d "$dir" ]] || continue
    grep -rH --include='*.h' --include='*.hpp' --include='*.cpp' '^[[:space:]]*#[[:space:]]*include[[:space:]]*["<]' "$dir" || true
  done | sed -n 's|^\([^:]*\):[[:space:]]*#[[:space:]]*include[[:space:]]*\(["<]\)\([^">]*\)[">].*|I \1 \2 \3|p'
}

# The module tables: "T root name layer" for each row "| `name` | layer |"
# of a library's README.md.
tables() {
  for dir in $roots; do
    [[ -f "$dir/README.md" ]] || continue
    sed -n 's/^| `\([^`]*\)` | \([0-9][0-9]*\) |.*/\1 \2/p' "$dir/README.md" | sed "s|^|T $dir |"
  done
}

layers="$(
  {
    printf 'R %s\n' $roots
    tables
    sources
    includes
  } | awk '
    $1 == "R" { root[++roots] = $2; next }
    $1 == "T" { layer[$2, $3] = $4; tabled[$2] = 1; next }
    $1 == "F" { file[$2] = 1; next }
    function dir_of(path) { return sub(/\/[^\/]*$/, "", path) ? path : "." }
    # The include folder a file sits in, and its path below it.
    function root_of(path,   i) {
      for (i = 1; i <= roots; i++) if (index(path, root[i] "/") == 1) return root[i]
      return ""
    }
    # The file an include names: beside the including file when quoted,
    # then in each include folder; "" when it is no file of the project.
    function resolve(from, kind, path,   i) {
      if (kind == "\"" && ((dir_of(from) "/" path) in file)) return dir_of(from) "/" path
      for (i = 1; i <= roots; i++) if ((root[i] "/" path) in file) return root[i] "/" path
      return ""
    }
    # The layer of a path below a tabled root: its longest listed prefix.
    function layer_of(lib, path,   key, best, name) {
      best = ""
      for (key in layer) {
        split(key, part, SUBSEP)
        if (part[1] != lib) continue
        name = part[2]
        if ((path == name || index(path, name "/") == 1 || index(path, name ".") == 1) && length(name) > length(best)) best = name
      }
      return best == "" ? "" : layer[lib, best]
    }
    $1 == "I" {
      from = $2; kind = $3; path = $4
      if (path ~ /(^|\/)\.\.\//) { print from ": includes " path " through ../"; next }
      target = resolve(from, kind, path)
      if (target == "") next
      if (kind == "<") { print from ": includes the project header " path " in angle brackets"; next }
      if (match(target, /(^|\/)internal\//)) {
        owner = substr(target, 1, RSTART - 1)
        if (index(from, owner "/") != 1) print from ": includes " target ", an internal header of another module"
      }
      lib = root_of(from)
      if (!(lib in tabled)) next
      own = layer_of(lib, substr(from, length(lib) + 2))
      if (own == "") next
      if (root_of(target) != lib) next
      theirs = layer_of(lib, substr(target, length(lib) + 2))
      if (theirs != "" && theirs + 0 > own + 0)
        print from " (layer " own ") includes " substr(target, length(lib) + 2) " (layer " theirs ")"
      next
    }
    END {
      for (path in file) {
        lib = root_of(path)
        if ((lib in tabled) && layer_of(lib, substr(path, length(lib) + 2)) == "")
          print path ": its module is not in " lib "/README.md"
      }
    }' | sort
)"

# Each library's headers by the path they are included as: its include
# folder, then the part of it that the library ships (the tests' support
# library ships only support/).
duplicates="$(
  for lib in $roots core/tests:support; do
    [[ "$lib" == *:* ]] || lib="$lib:."
    [[ -d "${lib%%:*}/${lib#*:}" ]] || continue
    (cd "${lib%%:*}" && find "${lib#*:}" -name '*.h' | sed "s|^\./||; s|$| ${lib%%:*}|")
  done | sort | awk '{ if ($1 == last) print $1 " is in " libs " and " $2; last = $1; libs = $2 }'
)"

faults="$(printf '%s\n%s' "$layers" "$duplicates" | sed '/^$/d')"
[[ -z "$faults" ]] && exit 0
echo "$faults"
exit 1
