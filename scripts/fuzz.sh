#!/usr/bin/env bash
# Runs every fuzz target (or those named) for longer than the test command does:
#   scripts/fuzz.sh [SECONDS] [TARGET...]      e.g. scripts/fuzz.sh 600 cmdline
# Targets: cmdline, machine_file, match, fat_image. Builds the asan preset (clang, ASan+UBSan);
# new inputs go to build/asan/fuzz-corpus/TARGET, the committed seeds stay as they are.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-600}
[ $# -gt 0 ] && shift
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(cmdline machine_file match fat_image)

cmake --preset asan >/dev/null
cmake --build --preset asan --target "${targets[@]/#/fuzz_}"
status=0
for t in "${targets[@]}"; do
  echo "=== fuzz_$t for $seconds s"
  mkdir -p "build/asan/fuzz-corpus/$t"
  log="build/asan/fuzz-corpus/$t.log"
  if (cd build/asan && "fuzz/$t/fuzz_$t" -max_total_time="$seconds" -timeout=10 \
        -rss_limit_mb=2048 -print_final_stats=1 "fuzz-corpus/$t" "../../fuzz/$t/corpus") >"$log" 2>&1
  then
    grep -E '^stat::(number_of_executed_units|average_exec_per_sec|new_units_added)' "$log"
  else
    status=1
    echo "fuzz_$t failed (the reproducer is in build/asan; the whole output in $log):"
    grep -E '^(==[0-9]+==|SUMMARY|artifact_prefix|Test unit written)' "$log" || tail -20 "$log"
  fi
done
exit $status
