#!/bin/sh
# realagent_setup.sh [claude|codex|opencode]...: installs the agents'
# programs that the real-road test runs (all three, or those named), at the
# versions it was written for, with npm into a cache folder outside the
# clone (${XDG_CACHE_HOME:-~/.cache}/vorn/agents/<name>). A folder that
# already holds the pinned version is left alone. Fails loudly when npm
# can't install one.
set -eu

cache="${XDG_CACHE_HOME:-$HOME/.cache}/vorn/agents"

install_pinned() {
  name=$1 package=$2 version=$3 program=$4
  dir="$cache/$name"
  have=$(node -p "require('$dir/node_modules/$package/package.json').version" 2>/dev/null || true)
  if [ "$have" != "$version" ]; then
    echo "realagent setup: installing $package@$version into $dir"
    mkdir -p "$dir"
    if ! npm install --no-audit --no-fund --prefix "$dir" "$package@$version"; then
      echo "realagent setup: npm could not install $package@$version" >&2
      exit 1
    fi
  fi
  if [ ! -x "$dir/$program" ]; then
    echo "realagent setup: $package@$version has no $program" >&2
    exit 1
  fi
}

[ $# -gt 0 ] || set -- claude codex opencode
for name in "$@"; do
  case $name in
    claude) install_pinned claude @anthropic-ai/claude-code 2.1.358 node_modules/.bin/claude ;;
    codex) install_pinned codex @openai/codex 0.177.4 node_modules/.bin/codex ;;
    opencode) install_pinned opencode opencode-ai 1.19.5 node_modules/.bin/opencode ;;
    *)
      echo "realagent setup: no agent $name: claude, codex or opencode" >&2
      exit 2
      ;;
  esac
done
