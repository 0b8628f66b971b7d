#!/usr/bin/env bash
# Runs a test on an X server of its own. The server picks a free display itself (-displayfd),
# so suites started at the same moment never fight over one, as xvfb-run -a's guess can.
# Usage: xvfb-test.sh "SERVER ARGS" COMMAND...
set -euo pipefail
server_args="$1"
shift
dir=$(mktemp -d)
xvfb=
cleanup() {
  if [ -n "$xvfb" ]; then
    kill "$xvfb" 2>/dev/null || true
    wait "$xvfb" 2>/dev/null || true
  fi
  rm -rf "$dir"
}
trap cleanup EXIT
# shellcheck disable=SC2086
Xvfb -displayfd 3 $server_args 3>"$dir/display" 2>"$dir/xvfb.log" &
xvfb=$!
for _ in $(seq 300); do
  [ -s "$dir/display" ] && break
  kill -0 "$xvfb" 2>/dev/null || break
  sleep 0.1
done
if [ ! -s "$dir/display" ]; then
  echo "xvfb-test.sh: the X server did not start:" >&2
  cat "$dir/xvfb.log" >&2
  exit 1
fi
DISPLAY=":$(head -n1 "$dir/display")" "$@"
