#!/usr/bin/env bash
# The manual page renders without a warning, and names every switch of the usage text.
#   check-man.sh GALDO MANPAGE
set -euo pipefail
galdo=$1
page=$2

warnings=$(groff -man -ww -z "$page" 2>&1)
if [ -n "$warnings" ]; then
  echo "groff warns about $page:"; echo "$warnings"; exit 1
fi

usage=$(env -u GALDO_MACHINE "$galdo" '-?' || true)
switches=$(printf '%s\n' "$usage" | sed -n 's/^ *\(-[a-z?]\)  .*/\1/p')
[ -n "$switches" ] || { echo "no switches found in the usage text"; exit 1; }
rendered=$(MANWIDTH=120 man -l "$page" 2>/dev/null | col -b)
missing=0
for s in $switches; do
  # an OPTIONS entry: the switch at the start of a line of the rendered page
  if ! printf '%s\n' "$rendered" |
       awk -v s="$s" '{ sub(/^ +/, "") } index($0, s " ") == 1 || $0 == s { found = 1 } END { exit !found }'; then
    echo "the manual page has no entry for $s"; missing=1
  fi
done
exit $missing
