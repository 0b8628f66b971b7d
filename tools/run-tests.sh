#!/usr/bin/env bash
# Fresh machine to test summary: packages, configure, build, CTest.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install-deps.sh
cmake -S . -B build -G Ninja
cmake --build build
ctest --test-dir build --output-on-failure -j"$(nproc)" "$@"
