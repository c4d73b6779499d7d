#!/usr/bin/env bash
# Installs, through apt-get, every Debian package that the build and the tests need and that
# this machine lacks. Needs root only when something is missing.
set -euo pipefail

packages=(
  cmake ninja-build g++ binutils clang libclang-rt-14-dev clang-format
  libgtest-dev libgmock-dev libbenchmark-dev
  dosbox mtools dosfstools
  libnfs-dev libnfs-utils nfs-ganesha nfs-ganesha-vfs rpcbind iproute2 util-linux
  groff-base mandoc
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "installing: ${missing[*]}"
if [ "$(id -u)" -ne 0 ]; then
  echo "install-deps: missing packages and not root: ${missing[*]}" >&2
  exit 1
fi
export DEBIAN_FRONTEND=noninteractive
apt-get update -o DPkg::Lock::Timeout=120 >/dev/null
apt-get install -y --no-install-recommends -o DPkg::Lock::Timeout=120 "${missing[@]}" >/dev/null
