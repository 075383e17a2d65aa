#!/usr/bin/env bash
# The compiler launcher of every build when ccache is present (set up in
# CMakeLists.txt, which gives ccache its settings in the environment):
#   compile.sh ccache <compiler> <arguments...>
# A precompiled header holds the absolute paths of the clone it was made
# in, so ccache, hashing it into every file compiled with it, would share
# none of those files between clones of the tree. After making one, this
# writes <header>.sum beside it, which ccache hashes in its place: the
# compile's arguments and every file it read (its dependency file), paths
# taken relative to the checkout ($CCACHE_BASEDIR).
set -uo pipefail
args=("$@")
out="" deps=""
for ((i = 0; i + 1 < ${#args[@]}; i++)); do
  case "${args[i]}" in
    -o) out="${args[i + 1]}" ;;
    -MF) deps="${args[i + 1]}" ;;
  esac
done
case "$out" in *.pch | *.gch) ;; *) exec "$@" ;; esac
# No checksum beside a header until it is made again: ccache then hashes the header's bytes.
rm -f "$out.sum"
"$@" || exit $?
[ -n "$deps" ] && [ -f "$deps" ] || exit 0
base="${CCACHE_BASEDIR:-/}"
base="${base%/}/"
# The dependency file: "target: a b \" lines; no path of ours holds a space.
mapfile -t read_files < <(sed -e 's/^[^:]*://' -e 's/\\$//' "$deps" | tr ' \t' '\n\n' | sed '/^$/d')
{
  printf '%s\n' "${args[@]//"$base"/}"
  for file in "${read_files[@]}"; do
    printf '%s\n' "${file//"$base"/}"
    cat "$file"
  done
} | sha256sum >"$out.sum.new" && mv "$out.sum.new" "$out.sum"
