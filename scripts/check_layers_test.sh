#!/usr/bin/env bash
# The test of check_layers.sh: a small tree that passes, then each fault
# planted in a copy of it, which must fail with the fault's line.
set -euo pipefail
check="$(cd "$(dirname "$0")" && pwd)/check_layers.sh"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# The clean tree: two core modules on layers 1 and 5 and a nested one on 5,
# the common and base libraries beneath them.
clean="$work/clean"
write() { mkdir -p "$(dirname "$clean/$1")" && printf '%s\n' "$2" >"$clean/$1"; }
write core/CMakeLists.txt 'vorn_library(wendle_core STATIC ${CMAKE_CURRENT_SOURCE_DIR}/src)'
write common/CMakeLists.txt 'vorn_library(vorn_common STATIC ${CMAKE_CURRENT_SOURCE_DIR}/src)'
write base/CMakeLists.txt 'vorn_library(vorn_base STATIC ${CMAKE_CURRENT_SOURCE_DIR}/src)'
write core/src/README.md '| module | layer | owns |
|---|---|---|
| `low` | 1 | the low one |
| `low/lift` | 5 | the nested one above it |
| `high` | 5 | the high one |
| `main.cpp` | 7 | the modes |'
write common/src/common/shared.h '#pragma once'
write base/src/json/json.h '#pragma once'
write core/src/low/low.h '#pragma once
#include <string>
#include "common/shared.h"'
write core/src/low/internal/helper.h '#pragma once'
write core/src/low/low.cpp '#include "low/low.h"
#include "json/json.h"
#include "internal/helper.h"
#include "low/internal/helper.h"
#include "common/shared.h"'
write core/src/low/lift.h '#pragma once
#include "low/low.h"'
write core/src/low/lift/lift.cpp '#include "low/lift.h"
#include "high/high.h"
#include "low/internal/helper.h"'
write core/src/high/high.h '#pragma once
#include "low/low.h"'
write core/src/high/high.cpp '#include "high.h"'
write core/src/main.cpp '#include "high/high.h"'

failures=0
if ! out="$("$check" "$clean" 2>&1)"; then
  echo "FAIL: the clean tree fails:"
  echo "$out"
  failures=1
fi

# Each case: a file, the line added to it (created when missing), and the
# fault that must be printed.
cases=(
  'core/src/low/low.cpp|#include "high/high.h"|core/src/low/low.cpp (layer 1) includes high/high.h (layer 5)'
  'core/src/low/low.cpp|#include "lift.h"|core/src/low/low.cpp (layer 1) includes low/lift.h (layer 5)'
  'core/src/low/low.cpp|#include "lift.h"|a loop of includes between modules: core/src/high/high.h includes low/low.h, core/src/low/low.cpp includes low/lift.h, core/src/low/lift/lift.cpp includes high/high.h'
  'core/src/high/high.cpp|#include "low/lift.h"|a loop of includes between modules: core/src/high/high.cpp includes low/lift.h, core/src/low/lift/lift.cpp includes high/high.h'
  'core/src/high/high.cpp|#include "../low/low.h"|core/src/high/high.cpp: includes ../low/low.h through ../'
  'core/src/high/high.cpp|#include <low/low.h>|core/src/high/high.cpp: includes the project header low/low.h in angle brackets'
  'core/src/high/high.cpp|#include <common/shared.h>|core/src/high/high.cpp: includes the project header common/shared.h in angle brackets'
  'core/src/high/high.cpp|#include "low/internal/helper.h"|core/src/high/high.cpp: includes core/src/low/internal/helper.h, an internal header of another module'
  'common/src/common/other.h|#include "json/../json/json.h"|common/src/common/other.h: includes json/../json/json.h through ../'
  'core/src/stray/stray.cpp|#include "low/low.h"|core/src/stray/stray.cpp: its module is not in core/src/README.md'
  'base/src/low/low.h|#pragma once|low/low.h is in base/src and core/src'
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
