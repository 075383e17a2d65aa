#!/bin/sh
# offline.sh PROGRAM [ARGS...]: runs an agent's program in the network
# namespace this shell was started in (unshare -n), which has only
# loopback: brings loopback up, starts the model stand-in on 127.0.0.1:18555
# answering with $VORN_MODEL_COMMAND, and hands over to the program. The
# stand-in is this shell's child and ends when its parent does, which is
# then the program: a short run (OpenCode's session listing) leaves none.
set -eu
ip link set lo up
port_file=$(mktemp -u "${TMPDIR:-/tmp}/vorn-model.XXXXXX")
python3 "$(dirname "$0")/models.py" --port 18555 --command "${VORN_MODEL_COMMAND:?}" --port-file "$port_file" \
  --parent $$ </dev/null >/dev/null 2>&1 &
tries=0
until [ -s "$port_file" ]; do
  tries=$((tries + 1))
  if [ "$tries" -gt 200 ]; then
    echo "offline.sh: the model stand-in did not start" >&2
    exit 1
  fi
  sleep 0.02
done
rm -f "$port_file"
exec "$@"
