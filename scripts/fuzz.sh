#!/usr/bin/env bash
# Runs every fuzz target in BUILD/bin for SECONDS each, seeded from the test corpus
# (read only; new inputs go to a scratch folder). RW_JOBS targets run side by side.
set -euo pipefail
build="${1:-build/fuzz}"
seconds="${2:-45}"
jobs="${RW_JOBS:-$(nproc)}"
top="$(cd "$(dirname "$0")/.." && pwd)"
corpus="${RW_CORPUS_DIR:-$top/../shared/corpus}"
scratch="$(mktemp -d)"
artifacts="$build/fuzz-artifacts"
mkdir -p "$artifacts"
trap 'rm -rf "$scratch"' EXIT

# Undefined behaviour stops a run like a crash does.
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1}"
export ASAN_OPTIONS="${ASAN_OPTIONS:-abort_on_error=1}"

# Runs one target; its log and a failure mark stay in the scratch folder.
run_target() {
  local target="$1" name seeds_file line
  name="$(basename "$target")"
  seeds_file="$top/tests/fuzz/${name}.seeds"
  local seeds=()
  # A target may list seed folders (relative to the corpus), one per line.
  if [ -f "$seeds_file" ] && [ -d "$corpus" ]; then
    while IFS= read -r line; do
      [ -n "$line" ] && [ -d "$corpus/$line" ] && seeds+=("$corpus/$line")
    done < "$seeds_file"
  fi
  mkdir -p "$scratch/$name"
  if ! "$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=262144 \
         -print_final_stats=0 -close_fd_mask=3 -artifact_prefix="$artifacts/${name}-" \
         "$scratch/$name" "${seeds[@]}" > "$scratch/$name.log" 2>&1; then
    touch "$scratch/$name.failed"
  fi
}

found=0
for target in "$build"/bin/fuzz_*; do
  [ -x "$target" ] || continue
  echo "-- $(basename "$target") for ${seconds}s"
  run_target "$target" &
  found=$((found + 1))
  while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do wait -n || true; done
done
wait

failed=0
for log in "$scratch"/*.log; do
  [ -e "$log" ] || continue
  name="$(basename "$log" .log)"
  if [ -e "$scratch/$name.failed" ]; then
    tail -n 60 "$log"
    echo "fuzz target $name found a fault (input kept in $artifacts)"
    failed=1
  else
    echo "$name: $(tail -n 1 "$log")"
  fi
done
echo "fuzz targets run: $found"
exit "$failed"
