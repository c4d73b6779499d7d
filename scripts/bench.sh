#!/usr/bin/env bash
# Builds the release configuration and runs the benchmarks, printing their tables:
#   listing  galdo's listings of folders of 1, 1,000 and 100,000 entries, as an NFS drive and as
#            a DOS drive, beside `ls -l`, `ls -lU` and a floor program (bench/floor)
#   match    the shell-style matcher over growing texts and adversarial patterns
# With no argument both run (a few minutes); extra arguments after "listing" go to the listing
# benchmark (e.g. --sizes 1,1000,10000 --reps 5 --keep), after "match" to Google Benchmark.
set -euo pipefail
cd "$(dirname "$0")/.."

which=${1:-all}
[ $# -gt 0 ] && shift

# Only what the benchmarks run: galdo, the floor program and the two benchmark programs.
cmake --preset release >/dev/null
cmake --build --preset release --target galdo galdo_bench_floor galdo_listing_bench \
  galdo_match_bench

build=build/release
status=0

run_listing() {
  echo "=== listing benchmark"
  local args=(--floor "$build/bench/floor/floor")
  if [ -x "$build/src/platform/host/galdo" ]; then
    args+=(--galdo "$build/src/platform/host/galdo")
  else
    echo "(galdo is not built yet: only ls and the floor program are measured)"
  fi
  "$build/bench/listing/galdo_listing_bench" "${args[@]}" "$@" || status=1
}

run_match() {
  echo "=== matcher benchmark"
  "$build/bench/match/galdo_match_bench" --benchmark_min_time=0.1 "$@" || status=1
}

case "$which" in
  all) run_listing; run_match ;;
  listing) run_listing "$@" ;;
  match) run_match "$@" ;;
  *) echo "usage: scripts/bench.sh [all | listing [ARGS...] | match [ARGS...]]" >&2; exit 2 ;;
esac
exit $status
