#!/usr/bin/env bash
# The test of check_reach.sh: a small tree of the two libraries and the three
# programs that passes, then each fault planted in a copy of it, which must
# fail with the fault's line; then what --list prints.
set -euo pipefail
check="$(cd "$(dirname "$0")" && pwd)/check_reach.sh"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# The clean tree: VornKit's words for a kind, each through a switch long
# enough to be compiled as a jump table, one said by the app and one only a
# Mac's window shows; VornShared's two counts, one the phone calls and one
# the interface offers.
clean="$work/clean"
write() { mkdir -p "$(dirname "$clean/$1")" && printf '%s\n' "$2" >"$clean/$1"; }
write CMakeLists.txt 'cmake_minimum_required(VERSION 3.25)
project(Reach LANGUAGES C CXX)
add_library(VornShared ${VORN_APP_LIBRARIES} VornShared/shared.cpp)
add_library(VornKit ${VORN_APP_LIBRARIES} VornKit/kit.cpp)
set_target_properties(VornShared PROPERTIES ARCHIVE_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/VornShared)
set_target_properties(VornKit PROPERTIES ARCHIVE_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/VornKit)
target_link_libraries(VornKit PUBLIC VornShared)
foreach(program vorn-app vorn-phone vorn-gallery)
  add_executable(${program} platform/${program}.cpp)
  target_link_libraries(${program} PRIVATE VornKit)
  set_target_properties(${program} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/platform)
endforeach()'
write VornShared/shared.h 'namespace VornShared {
int counted(int n);
int offered(int n);
}'
write VornShared/shared.cpp '#include "shared.h"
namespace VornShared {
int counted(int n) { return n + 1; }
int offered(int n) { return n + 2; }
}'
write VornKit/kit.h 'namespace VornKit {
enum class Kind { claude, codex, opencode, vibe, grok, other };
struct Words {
  static const char* said(Kind kind);
  static const char* shown(Kind kind);
};
}'
write VornKit/kit.cpp '#include "kit.h"
namespace VornKit {
const char* Words::said(Kind kind) {
  switch (kind) {
    case Kind::claude: return "a"; case Kind::codex: return "b"; case Kind::opencode: return "c";
    case Kind::vibe: return "d"; case Kind::grok: return "e"; case Kind::other: return "f";
  }
  return "";
}
const char* Words::shown(Kind kind) {
  switch (kind) {
    case Kind::claude: return "A"; case Kind::codex: return "B"; case Kind::opencode: return "C";
    case Kind::vibe: return "D"; case Kind::grok: return "E"; case Kind::other: return "F";
  }
  return "";
}
}'
write platform/vorn-app.cpp '#include <cstdio>
#include "../VornKit/kit.h"
int main(int argc, char**) { std::puts(VornKit::Words::said(static_cast<VornKit::Kind>(argc))); }'
write platform/vorn-phone.cpp '#include "../VornShared/shared.h"
int main(int argc, char**) { return VornShared::counted(argc); }'
write platform/vorn-gallery.cpp 'int main() {}'
write scripts/reach_allowed.txt '# The allowed.
VornKit::Words::shown	windows: a Mac window draws it
interface	VornShared::offered(int)	what the library offers for its callers'

run() { VORN_REACH_BUILD="$work/build" VORN_JOBS=2 "$check" "$@"; }

failures=0
if ! out="$(run "$clean" 2>&1)"; then
  echo "FAIL: the clean tree fails:"
  echo "$out"
  failures=1
fi

# Each case: a file, the line added to it, and the fault that must be printed.
cases=(
  'VornKit/kit.cpp|namespace VornKit { int unsaid(Kind k) { switch (k) { case Kind::claude: return 1; case Kind::codex: return 2; case Kind::opencode: return 3; case Kind::vibe: return 4; case Kind::grok: return 5; default: return 0; } } }|VornKit::unsaid(VornKit::Kind)'
  'VornShared/shared.cpp|namespace VornShared { int uncounted(int n) { return n * 3; } }|VornShared::uncounted(int)'
  'scripts/reach_allowed.txt|VornKit::Words::	a Mac draws these|a line of the allowed that names no part of a Mac nor the interface: VornKit::Words::	a Mac draws these'
  'scripts/reach_allowed.txt|interface	VornKit::Words::said	the app says it|allowed but kept by a program: VornKit::Words::said'
)
for case in "${cases[@]}"; do
  IFS='|' read -r file line fault <<<"$case"
  tree="$work/case"
  rm -rf "$tree" "$work/build" && cp -r "$clean" "$tree"
  printf '%s\n' "$line" >>"$tree/$file"
  if out="$(run "$tree" 2>&1)"; then
    echo "FAIL: $file with '$line' passes"
    failures=1
  elif ! grep -qxF "$fault" <<<"$out"; then
    echo "FAIL: $file with '$line' prints:"
    echo "$out"
    echo "instead of: $fault"
    failures=1
  fi
done

# --list names every function no program keeps, allowed or not, and only those.
rm -rf "$work/build"
listed="$(run --list "$clean" 2>/dev/null)"
expected="$(printf '%s\n' 'VornKit::Words::shown(VornKit::Kind)' 'VornShared::offered(int)')"
if [ "$listed" != "$expected" ]; then
  echo "FAIL: --list prints:"
  echo "$listed"
  echo "instead of:"
  echo "$expected"
  failures=1
fi
exit "$failures"
