#!/usr/bin/env bash
# `cmake --install` into a scratch prefix, and the Debian package installed into and removed
# from a scratch root: each gives a working galdo, its manual page and the DOS program.
#   check-package.sh BUILD_DIR
set -euo pipefail
# dpkg needs ldconfig and start-stop-daemon from the sbin folders, which a user's PATH often
# leaves out.
export PATH=$PATH:/usr/sbin:/sbin
build=$(cd "$1" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

mkdir -p "$work/folder/sub"
printf 'hello\n' > "$work/folder/hello.txt"

check_tree() { # PREFIX: the files are in place and galdo lists a folder from there
  local prefix=$1
  for f in bin/galdo bin/galdo-dosbox share/man/man1/galdo.1 share/galdo/example.machine; do
    [ -e "$prefix/$f" ] || { echo "missing $prefix/$f"; exit 1; }
  done
  if [ -n "${GALDO_EXPECT_COM:-}" ] && [ ! -e "$prefix/share/galdo/GALDO.COM" ]; then
    echo "missing $prefix/share/galdo/GALDO.COM"; exit 1
  fi
  local out
  out=$(cd "$work/folder" && GALDO_MACHINE= TZ=UTC0 "$prefix/bin/galdo" -s)
  grep -q '^HELLO.TXT     hello.txt$' <<<"$out" || { echo "galdo from $prefix listed:"; echo "$out"; exit 1; }
  if [ -n "${GALDO_EXPECT_COM:-}" ]; then
    # the installed DOSBox runner finds the installed GALDO.COM and passes its exit status on
    out=$(GALDO_COM= "$prefix/bin/galdo-dosbox" -C "$work/folder" -- /s 2>&1)
    grep -q '^HELLO.TXT$' <<<"$out" && grep -q '^\[exit status 0\]$' <<<"$out" ||
      { echo "galdo-dosbox from $prefix gave:"; echo "$out"; exit 1; }
    local status=0
    GALDO_COM= "$prefix/bin/galdo-dosbox" -C "$work/folder" -- -x >/dev/null 2>&1 || status=$?
    [ "$status" -eq 2 ] || { echo "galdo-dosbox -x gave status $status, not 2"; exit 1; }
  fi
}

cmake --install "$build" --prefix "$work/prefix" >/dev/null
check_tree "$work/prefix"

(cd "$work" && cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/deb" >/dev/null 2>&1)
deb=$(ls "$work"/deb/galdo_*.deb)
root=$work/root
mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates"
touch "$root/var/lib/dpkg/status"
dpkg --root="$root" --log=/dev/null --force-depends --force-not-root -i "$deb" >/dev/null 2>&1
check_tree "$root/usr"
dpkg --root="$root" --log=/dev/null --force-depends --force-not-root -r galdo >/dev/null 2>&1
if [ -e "$root/usr/bin/galdo" ]; then echo "galdo is still there after removal"; exit 1; fi
echo "install and package: ok"
