#!/bin/sh
# Installs the packages of package-lock.json beside it (npm ci), once: a copy of the lock
# file inside node_modules says what is installed, so later runs do nothing.
#   npm_deps.sh NPM
# Exits 77 (skipped) when the packages cannot be fetched; the checks that need them skip.
set -eu
npm="$1"
cd "$(dirname "$0")"
stamp=node_modules/.installed-lock.json
if [ -d node_modules ] && cmp -s package-lock.json "$stamp"; then
  echo "node packages up to date"
  exit 0
fi
if ! "$npm" ci --no-audit --no-fund --loglevel=error; then
  echo "npm ci failed: the checks that need node packages skip"
  exit 77
fi
cp package-lock.json "$stamp"
echo "node packages installed in $(pwd)/node_modules"
