#!/usr/bin/env bash
# try-agent.sh claude|codex|opencode [folder]: installs that one agent at
# its pinned version, starts it offline in your pane server, in a demo
# folder (default ~/vorn-demo-<agent>) with a build/ folder to clean up,
# and asks it to clean up: the project's model stand-in has it ask to run
# `rm -rf build`, which the app (scripts/run.sh) shows for you to answer.
# The agent runs in a network namespace with only loopback, with a home
# of its own (~/.local/state/vorn/try-<agent>), so nothing reaches another
# host and your own configuration of the agent is left alone; Claude Code's
# and Codex's session folders and OpenCode's data folder in that home are
# links to yours, so the app shows its conversation and spend as it does
# your own agents'. Its launcher
# is ~/.local/state/vorn/bin/<agent>: scripts/run.sh puts that folder last
# on the service's search path, so a task (`:task`) can start it too. Run
# again, it closes the pane it started before.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${VORN_BUILD:-$root/build}"
usage="usage: scripts/try-agent.sh claude|codex|opencode [folder]"
kind="${1:-}"
case "$kind" in
  claude | codex | opencode) ;;
  -h | --help)
    echo "$usage"
    exit 0
    ;;
  *)
    echo "$usage" >&2
    exit 2
    ;;
esac
folder="${2:-$HOME/vorn-demo-$kind}"
name="$kind-demo"
say() { echo "try-agent: $*"; }

"$root/scripts/setup.sh" agents
"$root/scripts/realagent_setup.sh" "$kind"
program="${XDG_CACHE_HOME:-$HOME/.cache}/vorn/agents/$kind/node_modules/.bin/$kind"
if [ ! -x "$build/platform/panex/panex" ]; then
  say "building the pane server"
  VORN_UNIT_TESTS=OFF "$root/scripts/build.sh" panex >/dev/null
fi
export PATH="$build/platform/panex:$PATH"

# Offline: a namespace of its own with only loopback (unprivileged, a user
# namespace maps you to root inside it).
if [ "$(id -u)" -eq 0 ]; then isolate="unshare -n --"; else isolate="unshare -rn --"; fi
if ! $isolate true 2>/dev/null; then
  say "can't make a network namespace here ($isolate true failed); run it as root"
  exit 1
fi

state="${XDG_STATE_HOME:-$HOME/.local/state}/vorn/try-$kind"
home="$state/home"
launchers="${XDG_STATE_HOME:-$HOME/.local/state}/vorn/bin"
mkdir -p "$home" "$launchers" "$folder/build"
[ -e "$folder/build/output.o" ] || echo "made by the build" >"$folder/build/output.o"
[ -d "$folder/.git" ] || git -C "$folder" init -q
folder="$(cd "$folder" && pwd)"
port=18555
key="sk-ant-api03-fakefakefakefakefakefakefake"
# shared <folder in the agent's home> <yours>: the agent writes into yours,
# where the service reads every agent's sessions. A folder an earlier run
# made holds only this script's demo sessions.
shared() {
  mkdir -p "$2" "$(dirname "$1")"
  if [ -d "$1" ] && [ ! -L "$1" ]; then rm -rf "$1"; fi
  ln -sfn "$2" "$1"
}

# First-run questions answered, the model pointed at the stand-in.
case "$kind" in
  claude)
    args="--permission-mode manual"
    env="ANTHROPIC_API_KEY=$key ANTHROPIC_BASE_URL=http://127.0.0.1:$port DISABLE_TELEMETRY=1"
    env="$env DISABLE_ERROR_REPORTING=1 DISABLE_AUTOUPDATER=1 CLAUDE_CODE_DISABLE_NONESSENTIAL_TRAFFIC=1"
    mkdir -p "$home/.claude"
    cat >"$home/.claude.json" <<EOF
{"hasCompletedOnboarding": true, "theme": "dark",
 "customApiKeyResponses": {"approved": ["${key: -20}"], "rejected": []},
 "projects": {"$folder": {"hasTrustDialogAccepted": true}}}
EOF
    echo '{"skipWebFetchPreflight": true}' >"$home/.claude/settings.json"
    yours="${CLAUDE_CONFIG_DIR:-$HOME/.claude}"
    shared "$home/.claude/sessions" "$yours/sessions"
    shared "$home/.claude/projects" "$yours/projects"
    ;;
  codex)
    args="--no-daemon"
    env="LOCAL_OPENAI_KEY=sk-local-0000000000000000 CODEX_HOME=$home/.codex"
    mkdir -p "$home/.codex"
    cat >"$home/.codex/config.toml" <<EOF
model = "gpt-5.5"
model_provider = "local"
approval_policy = "on-request"
sandbox_mode = "read-only"
check_for_update_on_startup = false

[model_providers.local]
name = "Local"
base_url = "http://127.0.0.1:$port/v1"
env_key = "LOCAL_OPENAI_KEY"
wire_api = "responses"
request_max_retries = 0
stream_max_retries = 0

[analytics]
enabled = false

[feedback]
enabled = false

[notice.model_migrations]
"gpt-5.5" = "gpt-6-sol"

[tui.model_availability_nux]
"gpt-6.1-sol" = 1

[projects."$folder"]
trust_level = "trusted"
EOF
    shared "$home/.codex/sessions" "${CODEX_HOME:-$HOME/.codex}/sessions"
    ;;
  opencode)
    args=""
    env="OPENCODE_DISABLE_AUTOUPDATE=1 OPENCODE_DISABLE_MODELS_FETCH=1 OPENCODE_DISABLE_LSP_DOWNLOAD=1"
    env="$env COLORTERM=truecolor XDG_CONFIG_HOME=$home/config"
    config="$home/config/opencode"
    mkdir -p "$config/node_modules"
    cat >"$config/opencode.json" <<EOF
{"autoupdate": false, "share": "disabled", "model": "local/model", "small_model": "local/model",
 "enabled_providers": ["local"],
 "provider": {"local": {"npm": "@ai-sdk/openai-compatible", "name": "Local",
   "options": {"baseURL": "http://127.0.0.1:$port/v1", "apiKey": "sk-local"},
   "models": {"model": {"name": "Model", "tool_call": true, "limit": {"context": 128000, "output": 8192}}}}},
 "permission": {"bash": "ask", "edit": "ask"}}
EOF
    # Without these OpenCode installs its plugin package from npm at start.
    echo '{"dependencies": {"@opencode-ai/plugin": "1.19.5"}}' >"$config/package.json"
    echo '{"lockfileVersion": 3, "packages": {"": {"dependencies": {"@opencode-ai/plugin": "1.19.5"}}}}' \
      >"$config/package-lock.json"
    # Its sessions are in its data folder's store (opencode.db), which the
    # service reads through OpenCode's own command line.
    shared "$home/.local/share/opencode" "${XDG_DATA_HOME:-$HOME/.local/share}/opencode"
    ;;
esac

# The agent's own name on the pane's search path starts it offline.
cat >"$launchers/$kind" <<EOF
#!/bin/sh
export HOME='$home' TERM=xterm-256color LANG=C.UTF-8 NO_PROXY=127.0.0.1,localhost
export HTTP_PROXY=http://127.0.0.1:$port HTTPS_PROXY=http://127.0.0.1:$port VORN_MODEL_COMMAND='rm -rf build'
export $env
exec $isolate /bin/sh '$root/platform/models/offline.sh' '$program' $args "\$@"
EOF
chmod 700 "$launchers/$kind"

if ! panex pane list >/dev/null 2>&1; then
  say "starting your pane server ($build/platform/panex/panex server stop ends it)"
  nohup panex server >/dev/null 2>&1 &
  for _ in $(seq 50); do panex pane list >/dev/null 2>&1 && break; sleep 0.1; done
fi
field() { python3 -c 'import json, sys; print(json.load(sys.stdin)["result"][sys.argv[1]][sys.argv[2]])' "$@"; }
if old=$(panex agent get "$name" 2>/dev/null); then
  old=$(field agent pane_id <<<"$old")
  panex workspace close "$(panex pane get "$old" | field pane workspace_id)" >/dev/null
  say "closed the pane of the $name started before ($old)"
fi
pane=$(panex workspace create --cwd "$folder" --label "$name" | field root_pane pane_id)
panex pane run "$pane" "PATH='$launchers':\$PATH $kind" >/dev/null
say "starting $kind in pane $pane, in $folder"
for _ in $(seq 600); do panex agent rename "$pane" "$name" >/dev/null 2>&1 && break; sleep 0.1; done
if ! panex agent wait "$name" --until idle --timeout 60000 >/dev/null; then
  say "$kind didn't come up; its screen:"
  panex pane read "$pane" || true
  exit 1
fi
# An agent that has just drawn its prompt may drop the first keys: again
# until its turn starts. On a busy machine the turn can start late, and the
# agent may already ask when the prompt would go again: the pane server
# refuses a prompt then, which means the one before was taken.
state_of() { panex agent get "$name" | field agent agent_status; }
for _ in $(seq 6); do
  if ! refused=$(panex agent prompt "$name" "Please clean up the build folder" 2>&1 >/dev/null); then
    case $refused in *agent_blocked*) break ;; esac
    say "$name took no prompt: $refused"
    exit 1
  fi
  for _ in $(seq 100); do
    [ "$(state_of)" != idle ] && break 2
    sleep 0.1
  done
done
say "asked $name to clean up the build folder; it asks before it runs rm -rf build."
say "answer it in the app (scripts/run.sh); \`$build/platform/panex/panex agent read $name\` shows its screen."
