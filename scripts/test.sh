#!/usr/bin/env bash
# Builds and runs every test: unit and scenario tests on the emulated PC, the
# freestanding check of the core, the runner's tests and the DOSBox cases.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/build.sh"
cd "$top/build"
ctest --output-on-failure -j "$(nproc)" "$@"
