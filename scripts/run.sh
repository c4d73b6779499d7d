#!/usr/bin/env bash
# Builds the dev preset quietly and runs build/dev/galdo with the given arguments, in the
# caller's folder: scripts/run.sh [galdo arguments...]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
(cd "$root" && cmake --preset dev >/dev/null && cmake --build --preset dev >/dev/null) || {
    echo "run.sh: the build failed; see: cmake --build --preset dev" >&2
    exit 1
}
exec "$root/build/dev/galdo" "$@"
