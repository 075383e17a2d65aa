#!/usr/bin/env bash
# Sets up, builds what it runs (the app, the service and the pane server;
# no tests, no agents; each page of doc/ builds its own programs) and
# starts the app, which starts the service. The build says how many steps
# it has left and about how long they take on $VORN_JOBS jobs (all cores
# by default), then shows one progress line, the steps done and the time
# so far; its full output goes to a log, printed when it fails, and the
# run before's log is kept beside it.
# Your pane server is started first when none runs, and stopped again
# after the app when this script started it and no pane is left in it.
# One run at a time per build folder: a second one says which process runs.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${VORN_BUILD:-$root/build}"
"$root/scripts/setup.sh"

mkdir -p "$build"
# One run at a time per build folder: a second would build the same files
# at once and start an app whose service finds the socket taken. The lock
# stays with this shell (no program started here inherits it) until it ends.
exec 9>>"$build/run.lock"
if ! flock -n 9; then
  echo "run: another scripts/run.sh runs from $build ($(cat "$build/run.lock.owner" 2>/dev/null || echo "its process is gone")); quit its app (q) first, or give this one a build folder of its own (VORN_BUILD=...)" >&2
  exit 1
fi
echo "process $$ of $root, started at $(date '+%H:%M:%S')" >"$build/run.lock.owner"
log="$build/run-build.log"
started=$(date +%s)
jobs="${VORN_JOBS:-$(nproc)}"
elapsed() {
  local s=$(($(date +%s) - started))
  if ((s < 60)); then echo "${s} s"; else echo "$((s / 60)) min $((s % 60)) s"; fi
}
# Ninja says a step's number when the step ends, and a step run on the
# terminal (CMake's own) when it starts, so the line counts the steps done;
# it is drawn again every few seconds while a long step runs.
progress() {
  local line="" partial="" done=""
  while :; do
    if IFS= read -r -t 5 line; then
      line="$partial$line"
      partial=""
      [[ $line =~ ^\[([0-9]+)/([0-9]+)\] ]] && done="${BASH_REMATCH[1]} of ${BASH_REMATCH[2]}"
      printf '%s\n' "$line" >>"$log"
    elif (($? > 128)); then
      partial+="$line"
    else
      [ -n "$partial$line" ] && printf '%s\n' "$partial$line" >>"$log"
      return 0
    fi
    [ -n "$done" ] && printf '\rrun: building, %s steps done · %s ' "$done" "$(elapsed)" >&2
  done
}
[ -s "$log" ] && mv "$log" "$log.before"
: >"$log"
programs=(vorn-app panex)
# A step takes about 12 s of one core, optimised (a unity batch of files,
# most of them); an interrupted build counts only what it has left.
VORN_UNIT_TESTS=OFF "$root/scripts/build.sh" --configure-only 9>&-
steps=$(ninja -C "$build" -n "${programs[@]}" 2>/dev/null | grep -c '^\[' || true)
if ((steps * 12 / jobs >= 60)); then
  echo "run: $steps steps to build with $jobs jobs: about $(((steps * 12 / jobs + 59) / 60)) minutes" >&2
fi
if ! VORN_UNIT_TESTS=OFF "$root/scripts/build.sh" "${programs[@]}" 2>&1 9>&- | progress; then
  printf '\n' >&2
  cat "$log" >&2
  echo "run: the build failed; its output is above and in $log" >&2
  exit 1
fi
printf '\rrun: built in %s (the log: %s)                    \n' "$(elapsed)" "$log" >&2

# The service runs panex from the search path, for your pane server and its
# own, and looks there for the agents' programs: last, the launchers
# scripts/try-agent.sh makes, so a task can start those offline agents too.
export PATH="$build/platform/panex:$PATH:${XDG_STATE_HOME:-$HOME/.local/state}/vorn/bin"
ours=""
if ! panex pane list >/dev/null 2>&1; then
  echo "run: starting your pane server"
  nohup panex server >/dev/null 2>&1 9>&- &
  ours=yes
  for _ in $(seq 50); do panex pane list >/dev/null 2>&1 && break; sleep 0.1; done
fi
status=0
"$build/platform/app/Vorn.app/Contents/MacOS/vorn-app" "$@" 9>&- || status=$?
if [ -n "$ours" ]; then
  if panex pane list 2>/dev/null | grep -q '"pane_id"'; then
    echo "run: your pane server keeps running for its panes ($build/platform/panex/panex server stop ends it)"
  else
    panex server stop >/dev/null 2>&1 || true
    echo "run: stopped your pane server, which this script started"
  fi
fi
exit "$status"
