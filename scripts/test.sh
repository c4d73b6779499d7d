#!/usr/bin/env bash
# Builds and runs every test: the g++ build, then the same tests (and the fuzz targets, for a
# bounded time) under ASan and UBSan with clang. First the optimised release build, which runs
# no tests but must stay warning-free: the benchmarks are made with it.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh

echo "=== release (build only)"
cmake --preset release >/dev/null
cmake --build --preset release

for preset in dev asan; do
  echo "=== $preset"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset"
  ctest --preset "$preset"
done
