#!/usr/bin/env bash
# From nothing to the client's login: Debian packages, build, the demo server on
# 127.0.0.1:6051 with its database in data/, then the client against it.
# DEMO_PASSWORD sets the demo operators' password on the first start (default "demo").
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install-deps.sh
cmake -S . -B build -G Ninja
cmake --build build
# The desktop entry of this command (build/MOX51Clt.desktop) in the user's menu; CI leaves it.
if [ -z "${CI:-}" ] && [ -n "${HOME:-}" ]; then
  mkdir -p "$HOME/.local/share/applications"
  cp build/MOX51Clt.desktop "$HOME/.local/share/applications/MOX51Clt.desktop"
fi
mkdir -p data
port=6051
build/bin/appserver --port "$port" --bind 127.0.0.1 --db data/demo.db --demo \
  --demo-password "${DEMO_PASSWORD:-demo}" &
server=$!
trap 'kill "$server" 2>/dev/null || true; wait "$server" 2>/dev/null || true' EXIT
# The first start fills the demo database; wait until the server listens.
listening=no
for _ in $(seq 1 300); do
  if (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then
    listening=yes
    break
  fi
  if ! kill -0 "$server" 2>/dev/null; then
    echo "run-demo: the demo server did not start" >&2
    exit 1
  fi
  sleep 0.2
done
if [ "$listening" != yes ]; then
  echo "run-demo: the demo server does not answer on 127.0.0.1:$port" >&2
  exit 1
fi
build/bin/MOX51Clt
