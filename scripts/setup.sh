#!/usr/bin/env bash
# Installs the Debian 12 packages the project builds and tests with,
# skipping those already present. `setup.sh sanitize` adds what the tests
# need, the agents' programs of the real-road test among them; `setup.sh
# agents` only npm, for scripts/try-agent.sh.
set -euo pipefail

packages=(
  build-essential cmake ninja-build ccache pkg-config git
  libgtest-dev libgmock-dev libbenchmark-dev
  nlohmann-json3-dev libfmt-dev libicu-dev libre2-dev libzstd-dev
  libssl-dev libboost1.81-dev libboost-url1.81-dev libvterm-dev
  libtomlplusplus-dev libncurses-dev
  libfreetype-dev fonts-dejavu-core  # the phone views' text metrics
  librsvg2-bin  # rsvg-convert: the view gallery's pictures
  python3 zstd iproute2 util-linux
  lld  # the build links with it when present: several times faster
  tmux  # the idle benchmark's screen poller, measured beside the service
  chromium chromium-driver  # vorn-phone's page, driven headless in its test
)
# `setup.sh sanitize`: also what the sanitizer builds and the fuzz targets
# need; llvm's symbolizer names the lines in their reports; the terminal
# app's tests drive it in tmux; the phone views are drawn under a German
# locale to show their numbers don't follow it; the format check takes
# clang-format 16.
[ "${1:-}" = sanitize ] && packages+=(clang-16 clang-format-16 libclang-rt-16-dev llvm tmux locales-all)
# The real-road test and try-agent.sh run the agents' programs, installed with npm.
case "${1:-}" in sanitize | agents) command -v npm >/dev/null 2>&1 || packages+=(nodejs npm) ;; esac

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  echo "setup: installing ${missing[*]}"
  $sudo env DEBIAN_FRONTEND=noninteractive apt-get update -q
  $sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

if [ "${1:-}" = sanitize ]; then "$(dirname "$0")/realagent_setup.sh"; fi
