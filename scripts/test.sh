#!/usr/bin/env bash
# Installs what is needed, builds everything and runs every test three times: in the normal build,
# under AddressSanitizer + UndefinedBehaviorSanitizer, and under ThreadSanitizer. Then builds
# everything once more with clang (the code builds with gcc and clang alike) and runs every fuzz
# target for a fixed number of inputs from its seed corpus (scripts/fuzz.sh runs them for longer).
# In CI (CI=true) warnings are errors.
set -euo pipefail
cd "$(dirname "$0")/.."

./scripts/install-deps.sh

jobs=$(nproc)
werror=OFF
if [[ "${CI:-}" == "true" ]]; then
  werror=ON
fi

echo "== normal build =="
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVLA_WERROR=$werror
cmake --build build -j"$jobs"
(cd build && ctest --output-on-failure -j"$jobs" --timeout 600)

echo "== AddressSanitizer + UndefinedBehaviorSanitizer build =="
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVLA_WERROR=$werror \
  -DVLA_SANITIZE="address;undefined" -DVLA_BUILD_BENCH=OFF
cmake --build build-asan -j"$jobs"
(cd build-asan && ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --output-on-failure -j"$jobs" --timeout 900)

echo "== ThreadSanitizer build =="
cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVLA_WERROR=$werror \
  -DVLA_SANITIZE=thread -DVLA_BUILD_BENCH=OFF
cmake --build build-tsan -j"$jobs"
# Qt's own libraries are not instrumented; their internal hand-offs are suppressed (and only theirs).
(cd build-tsan && TSAN_OPTIONS="suppressions=$PWD/../tests/gui/tsan.supp:halt_on_error=1" \
  ctest --output-on-failure -j"$jobs" --timeout 900)

echo "== clang build with the fuzz targets (AddressSanitizer + UndefinedBehaviorSanitizer) =="
CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVLA_WERROR=$werror \
  -DVLA_SANITIZE="address;undefined" -DVLA_BUILD_FUZZ=ON -DVLA_BUILD_BENCH=OFF
cmake --build build-fuzz -j"$jobs"
./scripts/fuzz.sh --smoke --no-build
