#!/usr/bin/env bash
# Lists the functions of VornKit and VornShared that no program keeps: a
# feature the app model offers that no key, command or page of the programs
# leads to. The programs are built unoptimised with one section per function
# and per datum (else a switch's jump table, kept in a section shared with
# every other table, keeps every function that has one), the two libraries
# linked statically and the links dropping every section nothing reaches
# (into build-reach/, or $VORN_REACH_BUILD); a function is reached when one
# of the programs still holds it. The list must be empty but for the names
# in scripts/reach_allowed.txt, each given with why no program here reaches
# it.
#   scripts/check_reach.sh [tree]          # fails with the names not reached nor allowed
#   scripts/check_reach.sh --list [tree]   # prints every name not reached, allowed or not
# The tree is this checkout unless given. $VORN_JOBS sets the build's
# parallel jobs (6 unless given).
set -euo pipefail
list=""
if [ "${1:-}" = --list ]; then
  list=yes
  shift
fi
root="$(cd "${1:-$(dirname "$0")/..}" && pwd)"
build="${VORN_REACH_BUILD:-$root/build-reach}"
allowed="$root/scripts/reach_allowed.txt"
programs=(vorn-app vorn-phone vorn-gallery)

# Without sanitizers or tests: only the libraries and the programs.
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVORN_UNIT_TESTS=OFF -DVORN_APP_LIBRARIES=STATIC \
  -DCMAKE_C_COMPILER=gcc -DCMAKE_CXX_COMPILER=g++ \
  -DCMAKE_C_FLAGS_DEBUG="-O0 -ffunction-sections -fdata-sections" \
  -DCMAKE_CXX_FLAGS_DEBUG="-O0 -ffunction-sections -fdata-sections" \
  -DCMAKE_EXE_LINKER_FLAGS="-Wl,--gc-sections -Wl,--print-gc-sections" >/dev/null
"$(dirname "$0")/quiet_build.sh" "$build" -j "${VORN_JOBS:-6}" --target "${programs[@]}" >"$build/reach-build.log" 2>&1 || {
  grep -v "removing unused section" "$build/reach-build.log" >&2
  exit 1
}

# Function names as c++filt spells them, one a line: the functions whose
# own name (after any return type, before the parameters) lies in the two
# libraries' namespaces, without the lambdas, local types and helpers, which
# go with the function holding them, and one name for a function's clones.
functions() {
  nm --defined-only "$@" 2>/dev/null | awk '$2 ~ /^[TtWw]$/ { print $3 }' | c++filt | python3 -c '
import sys
import re
for line in sys.stdin:
    name, depth, start, end = re.sub(r" \[clone [^]]*\]$", "", line.rstrip("\n")), 0, 0, None
    for i, ch in enumerate(name):
        depth += (ch == "<") - (ch == ">")
        if depth == 0 and ch == "(":
            end = i
            break
        if depth == 0 and ch == " " and not name.startswith("const", i + 1):
            start = i + 1
    own = name[start:end]
    local = ")::" in name[:end] or "{lambda" in name or "(anonymous namespace)" in name
    if own.startswith(("VornKit::", "VornShared::")) and not local:
        print(name)
' | sort -u
}

libraries=("$build/VornKit/libVornKit.a" "$build/VornShared/libVornShared.a")
kept=()
for program in "${programs[@]}"; do kept+=("$(find "$build/platform" -name "$program" -type f -perm -u+x | head -1)"); done

unreached="$(comm -23 <(functions "${libraries[@]}") <(functions "${kept[@]}"))"
if [ -n "$list" ]; then
  [ -n "$unreached" ] && printf '%s\n' "$unreached"
  exit 0
fi

# The allowed, one line each, "#" starting a comment line: a function's
# name without its parameters (which covers its overloads), with them (that
# one alone, as c++filt spells it), or a class's or
# namespace's followed by "::" (which covers its members), a tab, and why,
# which names the part of a Mac it needs first ("the notch island:", "the
# microphone:", "sound:" or "windows:"); or "interface", a tab, such a name,
# a tab, and why: what the library offers that no program here calls. A
# line that covers no unreached function is stale and fails the check, as
# does a reason that names no part of a Mac.
printf '%s\n' "$unreached" | sed '/^$/d' | python3 -c '
import sys
macs = ("the notch island:", "the microphone:", "sound:", "windows:")
allowed, faults = [], []
for line in open(sys.argv[1]):
    line = line.rstrip("\n")
    if not line.strip() or line.startswith("#"):
        continue
    fields = line.split("\t")
    if fields[0] == "interface" and len(fields) == 3 and fields[2]:
        allowed.append(fields[1])
    elif len(fields) == 2 and fields[1].startswith(macs):
        allowed.append(fields[0])
    else:
        faults.append("a line of the allowed that names no part of a Mac nor the interface: " + line)
def covers(a, plain):
    return plain == a or plain.startswith(a) and (a.endswith("::") or plain[len(a):].startswith(("(", "<")))
names = [n.rstrip("\n").replace("[abi:cxx11]", "") for n in sys.stdin]
left = [n for n in names if not any(covers(a, n) for a in allowed)]
if left:
    faults.append(f"{len(left)} functions of VornKit and VornShared no program keeps:")
    faults += left
faults += ["allowed but kept by a program: " + a for a in allowed if not any(covers(a, n) for n in names)]
for fault in faults:
    print(fault, file=sys.stderr)
sys.exit(1 if faults else 0)
' "$allowed" || { echo "check_reach.sh: see above; scripts/reach_allowed.txt lists the allowed" >&2; exit 1; }
