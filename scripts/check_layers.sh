#!/usr/bin/env bash
# Checks the layout rules that the compiler can't. Each include of a
# library's sources is resolved as the compiler resolves it: a quoted one
# beside the including file first, then in the libraries' include folders
# (those the CMakeLists give vorn_library). Then:
# - no include climbs out of a folder with `../`;
# - a header of the project is included in quotes, never in angle brackets;
# - only a module's own files include its `internal/` headers;
# - in a library whose README.md (in its include folder or the folder above
#   it) has a module table (core/src, VornShared/src, VornKit/src), and in
#   a stand-in laid out in layers of its own (programs(), below), an
#   include points only to its own layer or a lower one, and every file's
#   module is in the table; a library included by its folder's name
#   (below) lists the modules inside that folder;
# - in such a library no modules include each other in a loop, however
#   long (each module is a table row: a nested row is a module of its own);
# - a library includes only the libraries listed below it (libraries()),
#   whose headers stand below every layer;
# - a library whose include folder holds only its own folder is included by
#   that name (`"vornshared/models/entry.h"`): no include names one of its
#   folders bare, from beside a file or from another library;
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

# The stand-ins whose files stand in layers of their own, each with its
# module table in its README.md: checked as a library's include folder.
programs() {
  echo platform/app
}

# The include folders of the libraries and those stand-ins, one a line,
# relative to the root.
roots="$(
  {
    cmake_files | while read -r file; do
      dir="$(dirname "$file")"
      sed -n 's|.*vorn_library([^ ]* [^ ]* ${CMAKE_CURRENT_SOURCE_DIR}/\([^ )]*\)[ )].*|\1|p' "$file" |
        sed "s|^|$dir/|; s|^\./||"
    done
    programs
  } | sort -u
)"

# The libraries each library may include, "L root lower...". The
# stand-ins' own libraries, not listed, may include any.
libraries() {
  cat <<'LIST'
L base/src
L common/src base/src
L core/src common/src base/src
L VornShared/src common/src base/src
L VornKit/src VornShared/src common/src base/src
LIST
}

# The libraries included by their folder's name, "P root name": those whose
# include folder holds that one folder (and perhaps a README.md).
prefixes() {
  local dir entries
  for dir in $roots; do
    [[ -d "$dir" ]] || continue
    entries="$(ls -A "$dir" | grep -vx README.md || true)"
    if [[ -n "$entries" && "$(wc -l <<<"$entries")" == 1 && -d "$dir/$entries" ]]; then echo "P $dir $entries"; fi
  done
}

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
  local dir readme
  for dir in $roots; do
    readme="$dir/README.md"
    [[ -f "$readme" ]] || readme="$(dirname "$dir")/README.md"
    [[ -f "$readme" ]] || continue
    sed -n 's/^| `\([^`]*\)` | \([0-9][0-9]*\) |.*/\1 \2/p' "$readme" | sed "s|^|T $dir |"
  done
}

layers="$(
  {
    printf 'R %s\n' $roots
    libraries
    prefixes
    tables
    sources
    includes
  } | awk '
    $1 == "R" { root[++roots] = $2; next }
    $1 == "L" { ranked[$2] = 1; for (i = 3; i <= NF; i++) lower[$2, $i] = 1; next }
    $1 == "P" { prefix[$2] = $3; next }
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
    # The module of a path below a tabled root: its longest listed prefix.
    function module_of(lib, path,   key, best, name) {
      best = ""
      for (key in layer) {
        split(key, part, SUBSEP)
        if (part[1] != lib) continue
        name = part[2]
        if ((path == name || index(path, name "/") == 1 || index(path, name ".") == 1) && length(name) > length(best)) best = name
      }
      return best
    }
    # A path below the include folder of a library, without the own folder
    # of the library when it is included by that name.
    function inside(lib, path,   p) {
      p = substr(path, length(lib) + 2)
      if ((lib in prefix) && index(p, prefix[lib] "/") == 1) p = substr(p, length(prefix[lib]) + 2)
      return p
    }
    # The library whose own folder holds `path`; "" when none does.
    function bare_of(path,   r) {
      for (r in prefix) if ((r "/" prefix[r] "/" path) in file) return r
      return ""
    }
    function layer_of(lib, path,   name) {
      name = module_of(lib, path)
      return name == "" ? "" : layer[lib, name]
    }
    # The shortest loop from a module back to it, as the includes that
    # make it, its modules in `members`; "" when none leads back.
    function loop_from(lib, start,   queue, head, tail, seen, via, at, n, i, hop, next_one, steps) {
      head = 1; tail = 0; queue[++tail] = start; seen[start] = 1
      while (head <= tail) {
        at = queue[head++]
        n = split(out[lib, at], hop, " ")
        for (i = 1; i <= n; i++) {
          next_one = hop[i]
          if (next_one == start) {
            steps = edge[lib, at, start]; members = start
            for (; at != start; at = via[at]) { steps = edge[lib, via[at], at] ", " steps; members = members " " at }
            return steps
          }
          if (next_one in seen) continue
          seen[next_one] = 1; via[next_one] = at; queue[++tail] = next_one
        }
      }
      return ""
    }
    $1 == "I" {
      from = $2; kind = $3; path = $4
      if (path ~ /(^|\/)\.\.\//) { print from ": includes " path " through ../"; next }
      target = resolve(from, kind, path)
      lib = root_of(from)
      if (target == "") {
        bare = bare_of(path)
        if (bare != "") print from ": includes " path " without its library, as " prefix[bare] "/" path
        next
      }
      if (kind == "\"" && (lib in prefix) && path ~ /\// && path !~ /^internal\// && target == dir_of(from) "/" path)
        print from ": includes " path " from beside it, without its library, as " prefix[lib] "/" inside(lib, target)
      if (kind == "<") { print from ": includes the project header " path " in angle brackets"; next }
      if (match(target, /(^|\/)internal\//)) {
        owner = substr(target, 1, RSTART - 1)
        if (index(from, owner "/") != 1) print from ": includes " target ", an internal header of another module"
      }
      theirs_lib = root_of(target)
      if ((lib in ranked) && theirs_lib != lib && !((lib, theirs_lib) in lower))
        print from " includes " target ", of a library not below " lib
      if (!(lib in tabled)) next
      mine = module_of(lib, inside(lib, from))
      if (mine == "") next
      if (theirs_lib != lib) next
      other = module_of(lib, inside(lib, target))
      if (other == "") next
      own = layer[lib, mine]; theirs = layer[lib, other]
      if (theirs + 0 > own + 0)
        print from " (layer " own ") includes " inside(lib, target) " (layer " theirs ")"
      if (other != mine && !((lib, mine, other) in edge)) {
        edge[lib, mine, other] = from " includes " inside(lib, target)
        out[lib, mine] = out[lib, mine] " " other
        modules[lib, mine] = 1
      }
      next
    }
    END {
      # Each loop named once, from the first of its modules by name.
      for (key in modules) {
        split(key, pair, SUBSEP)
        steps = loop_from(pair[1], pair[2])
        if (steps == "") continue
        n = split(members, member, " ")
        first = 1
        for (i = 2; i <= n; i++) if (member[i] < pair[2]) first = 0
        if (first) print "a loop of includes between modules: " steps
      }
      for (path in file) {
        lib = root_of(path)
        if ((lib in tabled) && layer_of(lib, inside(lib, path)) == "")
          print path ": its module is not in the table of " lib
      }
    }' | sort
)"

# Each library's headers by the path they are included as: its include
# folder, then the part of it that the library ships (the tests' support
# library ships only support/). A stand-in's headers are included only
# from beside them, so they ship nothing.
duplicates="$(
  for lib in $roots core/tests:support; do
    programs | grep -qxF "$lib" && continue
    [[ "$lib" == *:* ]] || lib="$lib:."
    [[ -d "${lib%%:*}/${lib#*:}" ]] || continue
    (cd "${lib%%:*}" && find "${lib#*:}" -name '*.h' | sed "s|^\./||; s|$| ${lib%%:*}|")
  done | sort | awk '{ if ($1 == last) print $1 " is in " libs " and " $2; last = $1; libs = $2 }'
)"

faults="$(printf '%s\n%s' "$layers" "$duplicates" | sed '/^$/d')"
[[ -z "$faults" ]] && exit 0
echo "$faults"
exit 1
