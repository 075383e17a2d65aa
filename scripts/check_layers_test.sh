#!/usr/bin/env bash
# The test of check_layers.sh: a small tree that passes, then each fault
# planted in a copy of it, which must fail with the fault's line.
set -euo pipefail
check="$(cd "$(dirname "$0")" && pwd)/check_layers.sh"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# The clean tree: two core modules on layers 1 and 5 and a nested one on 5,
# the common and base libraries beneath them; the two app-side libraries,
# each included by its folder's name, with a low and a high folder and its
# table in its own README.md (VornShared's above its include folder); the
# app's stand-in with its record, a feature and the table above it, one of
# whose headers shares a library header's path.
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
write VornShared/CMakeLists.txt 'vorn_library(VornShared SHARED ${CMAKE_CURRENT_SOURCE_DIR}/src)'
write VornKit/CMakeLists.txt 'vorn_library(VornKit SHARED ${CMAKE_CURRENT_SOURCE_DIR}/src PRECOMPILE [["vornkit/low/low.h"]])'
write VornShared/README.md '| folder | layer | owns | thread |
|---|---|---|---|
| `models` | 1 | the records | any |
| `high` | 2 | the high one | main |'
write VornKit/src/README.md '| folder | layer | owns | queue |
|---|---|---|---|
| `low` | 1 | the low one | any |
| `high` | 2 | the high one | main |'
write VornShared/src/vornshared/models/entry.h '#pragma once
#include "common/shared.h"'
write VornShared/src/vornshared/high/parts/part.h '#pragma once'
write VornShared/src/vornshared/high/high.cpp '#include "vornshared/models/entry.h"
#include "vornshared/high/parts/part.h"
#include "base/json/json.h"'
write VornKit/src/vornkit/low/low.h '#pragma once
#include "vornshared/models/entry.h"'
write VornKit/src/vornkit/high/high.h '#pragma once
#include "vornkit/low/low.h"'
write VornKit/src/vornkit/high/high.cpp '#include "high.h"'
write platform/app/README.md '| module | layer | owns |
|---|---|---|
| `low` | 1 | a low one |
| `command` | 1 | the record |
| `feature` | 2 | a feature |
| `commands` | 3 | the table |'
write platform/app/command.h '#pragma once
#include "vornkit/low/low.h"'
write platform/app/feature.h '#pragma once
#include "command.h"'
write platform/app/feature.cpp '#include "feature.h"'
write platform/app/commands.h '#pragma once
#include "command.h"'
write platform/app/commands.cpp '#include "commands.h"
#include "feature.h"'
write platform/app/low/low.h '#pragma once'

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
  'core/src/stray/stray.cpp|#include "low/low.h"|core/src/stray/stray.cpp: its module is not in the table of core/src'
  'VornShared/src/vornshared/models/entry.h|#include "vornshared/high/parts/part.h"|VornShared/src/vornshared/models/entry.h (layer 1) includes high/parts/part.h (layer 2)'
  'VornKit/src/vornkit/low/low.h|#include "vornkit/high/high.h"|VornKit/src/vornkit/low/low.h (layer 1) includes high/high.h (layer 2)'
  'VornKit/src/vornkit/low/low.h|#include "vornkit/high/high.h"|a loop of includes between modules: VornKit/src/vornkit/high/high.h includes low/low.h, VornKit/src/vornkit/low/low.h includes high/high.h'
  'VornKit/src/vornkit/stray/stray.cpp|#include "vornkit/low/low.h"|VornKit/src/vornkit/stray/stray.cpp: its module is not in the table of VornKit/src'
  'VornShared/src/vornshared/high/high.cpp|#include "vornkit/low/low.h"|VornShared/src/vornshared/high/high.cpp includes VornKit/src/vornkit/low/low.h, of a library not below VornShared/src'
  'core/src/high/high.cpp|#include "vornshared/models/entry.h"|core/src/high/high.cpp includes VornShared/src/vornshared/models/entry.h, of a library not below core/src'
  'VornKit/src/vornkit/high/high.cpp|#include "models/entry.h"|VornKit/src/vornkit/high/high.cpp: includes models/entry.h without its library, as vornshared/models/entry.h'
  'VornShared/src/vornshared/high/high.cpp|#include "parts/part.h"|VornShared/src/vornshared/high/high.cpp: includes parts/part.h from beside it, without its library, as vornshared/high/parts/part.h'
  'base/src/low/low.h|#pragma once|low/low.h is in base/src and core/src'
  'platform/app/command.h|#include "commands.h"|platform/app/command.h (layer 1) includes commands.h (layer 3)'
  'platform/app/feature.h|#include "commands.h"|a loop of includes between modules: platform/app/commands.cpp includes feature.h, platform/app/feature.h includes commands.h'
  'platform/app/stray.cpp|#include "command.h"|platform/app/stray.cpp: its module is not in the table of platform/app'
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
