#!/usr/bin/env bash
# Compiles the code object of a precompiled header (cmake/Vorn.cmake):
#   pch_code.sh <header.pch> <object> <compiler> <arguments...>
# ccache takes no precompiled header as its input, so this keeps the
# objects itself, in vorn-pch-code/ of ccache's cache folder, keyed by the checksum cmake/compile.sh wrote
# beside the header (its arguments and every file it read), the compiler's
# version and these arguments, paths taken relative to the checkout
# ($CCACHE_BASEDIR): every clone of the tree shares them. Without a
# checksum, or with ccache disabled, it just compiles. Objects not used for
# a week are dropped.
set -uo pipefail
pch="$1" out="$2"
shift 2
[ -f "$pch.sum" ] && [ "$(ccache -k disable 2>/dev/null)" = false ] && dir="$(ccache -k cache_dir)" || exec "$@"
dir="$dir/vorn-pch-code"
base="${CCACHE_BASEDIR:-/}"
base="${base%/}/"
key=$({
  cat "$pch.sum"
  "$1" --version
  printf '%s\n' "${@//"$base"/}"
} | sha256sum | cut -d' ' -f1)
kept="$dir/$key.o"
if [ -f "$kept" ] && cp "$kept" "$out"; then
  touch "$kept"
  exit 0
fi
"$@" || exit $?
mkdir -p "$dir" && cp "$out" "$kept.$$" && mv "$kept.$$" "$kept"
find "$dir" -name '*.o' -mtime +7 -delete 2>/dev/null
exit 0
