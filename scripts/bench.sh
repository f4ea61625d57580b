#!/usr/bin/env bash
# Builds the benchmarks in Release and runs them against the simulator on loopback. Every benchmark
# prints its measurement next to a baseline from the same run; none asserts a timing.
#   scripts/bench.sh [build-dir]        (default: build-bench)
set -euo pipefail
cd "$(dirname "$0")/.."

build=${1:-build-bench}
jobs=$(nproc)

# Loopback only: the benchmarks never reach a real network.
export VLA_SEARCH_SCOPE=loopback
export QT_QPA_PLATFORM=offscreen

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVLA_BUILD_BENCH=ON
available=$(cmake --build "$build" --target help)
targets=()
for t in vla-bench-search vla-bench-devices vla-bench-search-fill vla-bench-window vla-bench-upgrade; do
  if grep -q "^$t:" <<<"$available"; then
    targets+=("$t")
  fi
done
cmake --build "$build" -j"$jobs" --target "${targets[@]}"

for t in "${targets[@]}"; do
  echo "== $t =="
  "$build/bin/$t"
done
