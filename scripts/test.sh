#!/usr/bin/env bash
# Builds everything and runs every test:
#   1. a Debug build with AddressSanitizer + UndefinedBehaviorSanitizer, all GoogleTest suites via CTest;
#   2. a clang/libFuzzer build, each fuzz target for a short bounded run.
# Set RW_FUZZ_SECONDS=0 to skip the fuzz runs.
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
cd "$top"

bash scripts/install-deps.sh

jobs="${RW_JOBS:-$(nproc)}"
fuzz_seconds="${RW_FUZZ_SECONDS:-6}"
corpus="${RW_CORPUS_DIR:-$top/../shared/corpus}"

# Freed memory stays with the allocator instead of going back to the system every few
# seconds: the same checks, without the page faults and cross-CPU TLB flushes.
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1:allocator_release_to_os_interval_ms=-1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"

echo "== sanitizer build (Debug, ASan + UBSan)"
# Line tables are all the sanitizer reports need: -g1 keeps file:line in their stack traces
# and spares part of the compile time and of the link time that full -g costs.
cmake -S . -B build/asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DRW_SANITIZE=ON -DRW_BENCH=OFF \
      -DCMAKE_C_FLAGS_DEBUG=-g1 -DCMAKE_CXX_FLAGS_DEBUG=-g1 -DRW_CORPUS_DIR="$corpus" >/dev/null
cmake --build build/asan -j "$jobs"

echo "== tests"
run_ctest() {
  if command -v xvfb-run >/dev/null 2>&1; then
    xvfb-run -a ctest --test-dir build/asan -j "$jobs" --output-on-failure
  else
    ctest --test-dir build/asan -j "$jobs" --output-on-failure
  fi
}
run_ctest

if [ "$fuzz_seconds" != "0" ]; then
  echo "== fuzz build (clang, libFuzzer)"
  CC=clang CXX=clang++ cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DRW_FUZZ=ON -DRW_TESTS=OFF -DRW_BENCH=OFF -DRW_CORPUS_DIR="$corpus" >/dev/null
  cmake --build build/fuzz -j "$jobs" --target fuzzers
  RW_JOBS="$jobs" bash scripts/fuzz.sh build/fuzz "$fuzz_seconds"
fi
echo "== all tests and fuzz runs passed"
