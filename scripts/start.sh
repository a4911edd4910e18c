#!/usr/bin/env bash
# Starts the program of a build folder on the given movie, or on the sample movie that
# build made when none is given. Usage: scripts/start.sh BUILD_DIR [movie]
set -euo pipefail
build="$1"
program="$build/bin/Reelwright"
movie="${2:-$build/sample/sample.swf}"
exec "$program" "$movie"
