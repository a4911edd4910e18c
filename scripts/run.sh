#!/usr/bin/env bash
# Builds the program alone (optimised, in build/run) and starts it on the given movie, or on
# a small sample movie the build makes when none is given.
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
# A movie named relative to where the command was typed stays that movie after the cd below.
movie=()
if [ $# -gt 0 ]; then movie=("$(realpath -m -- "$1")"); fi
cd "$top"
bash scripts/install-deps.sh --program
cmake -S . -B build/run -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DRW_TESTS=OFF -DRW_BENCH=OFF >/dev/null
cmake --build build/run -j "${RW_JOBS:-$(nproc)}"
exec bash scripts/start.sh build/run "${movie[@]}"
