#!/usr/bin/env bash
# Builds and runs every test: the g++ build, then the same tests (and the fuzz targets, for a
# bounded time) under ASan and UBSan with clang.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh

for preset in dev asan; do
  echo "=== $preset"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset"
  ctest --preset "$preset"
done
