#!/usr/bin/env bash
# Prints the sample session of README.md: real output of the galdo given as $1 over a small
# fixture made here (fixed names, sizes and times; TZ pinned). With --check README, fails when
# the README's sample (between the sample markers) differs from what the program writes now;
# with --update README, rewrites it.
#   readme-sample.sh GALDO [--check|--update README]
set -euo pipefail
galdo=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
mode=${2:-}
readme=${3:-}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/project/src" "$work/project/docs"
printf 'GALDO sample\n' > "$work/project/README.txt"
printf 'int main(void) { return 0; }\n' > "$work/project/src/main.c"
printf '/* the listing */\n' > "$work/project/src/directory_listing.c"
printf '#pragma once\n' > "$work/project/src/listing.h"
head -c 4096 /dev/zero > "$work/project/docs/Release Notes 0.2.txt"
head -c 1234 /dev/zero > "$work/project/BUILD.BAT"
find "$work/project" -exec touch -h -d '2026-12-01 09:05:00 UTC' {} +
touch -d '1995-03-07 21:05:00 UTC' "$work/project/README.txt"
cat > "$work/pc.machine" <<'MACHINE'
mount C project
nfsmount E project
drive E
MACHINE

session() {
  cd "$work"
  set -f
  for args in "" "-s src" "src/*.c" "-d c:src\\*.c" "c:"; do
    echo "\$ galdo${args:+ $args}"
    # shellcheck disable=SC2086
    GALDO_MACHINE=$work/pc.machine TZ=UTC0 "$galdo" $args
  done
}

sample() {
  echo '```console'
  echo '$ cat pc.machine'
  cat "$work/pc.machine"
  session | sed -e '${/^$/d;}'
  echo '```'
}

current_sample() {
  sed -n '/^<!-- sample:begin -->$/,/^<!-- sample:end -->$/p' "$1" | sed '1d;$d'
}

case "$mode" in
  "") sample ;;
  --check)
    if ! diff -u <(current_sample "$readme") <(sample); then
      echo "README.md's sample session is stale: run scripts/readme-sample.sh build/dev/galdo --update README.md" >&2
      exit 1
    fi ;;
  --update)
    new=$(sample)
    awk -v sample="$new" '
      /^<!-- sample:begin -->$/ { print; print sample; skipping = 1; next }
      /^<!-- sample:end -->$/ { skipping = 0 }
      !skipping { print }' "$readme" > "$readme.new"
    mv "$readme.new" "$readme" ;;
  *) echo "usage: readme-sample.sh GALDO [--check|--update README]" >&2; exit 2 ;;
esac
