#!/usr/bin/env bash
# Builds everything (release) and starts the program on the given movie, or on a small
# sample movie the build makes when none is given.
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
# A movie named relative to where the command was typed stays that movie after the cd below.
movie=()
if [ $# -gt 0 ]; then movie=("$(realpath -m -- "$1")"); fi
cd "$top"
bash scripts/install-deps.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build/release -j "${RW_JOBS:-$(nproc)}"
exec bash scripts/start.sh build/release "${movie[@]}"
