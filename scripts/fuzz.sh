#!/usr/bin/env bash
# Runs every fuzz target in BUILD/bin for SECONDS each, seeded from the test corpus
# (read only; new inputs go to a scratch folder).
set -euo pipefail
build="${1:-build/fuzz}"
seconds="${2:-45}"
top="$(cd "$(dirname "$0")/.." && pwd)"
corpus="${RW_CORPUS_DIR:-$top/../shared/corpus}"
scratch="$(mktemp -d)"
artifacts="$build/fuzz-artifacts"
mkdir -p "$artifacts"
trap 'rm -rf "$scratch"' EXIT

# Undefined behaviour stops a run like a crash does.
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1}"
export ASAN_OPTIONS="${ASAN_OPTIONS:-abort_on_error=1}"

found=0
for target in "$build"/bin/fuzz_*; do
  [ -x "$target" ] || continue
  name="$(basename "$target")"
  seeds_file="$top/tests/fuzz/${name}.seeds"
  seeds=()
  # A target may list seed folders (relative to the corpus), one per line.
  if [ -f "$seeds_file" ] && [ -d "$corpus" ]; then
    while IFS= read -r line; do
      [ -n "$line" ] && [ -d "$corpus/$line" ] && seeds+=("$corpus/$line")
    done < "$seeds_file"
  fi
  mkdir -p "$scratch/$name"
  echo "-- $name for ${seconds}s"
  "$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=262144 \
            -print_final_stats=0 -close_fd_mask=3 -artifact_prefix="$artifacts/${name}-" "$scratch/$name" "${seeds[@]}" > "$scratch/$name.log" 2>&1 || {
    tail -n 60 "$scratch/$name.log"; echo "fuzz target $name found a fault (input kept in $artifacts)"; exit 1; }
  tail -n 1 "$scratch/$name.log"
  found=$((found + 1))
done
echo "fuzz targets run: $found"
