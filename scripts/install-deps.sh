#!/usr/bin/env bash
# Installs, through apt-get, every Debian package that the build and the tests need and that
# this machine lacks. Needs root only when something is missing.
set -euo pipefail

# Beside the build: dosbox, mtools and mkfs.fat (dosfstools) for the DOS and FAT tests;
# ganesha.nfsd, rpcbind, ip (iproute2), unshare and mount for the NFS server tests; groff,
# man (man-db) and col (bsdextrautils) for the manual page; cpack's Debian package needs
# dpkg-shlibdeps (dpkg-dev) and file; pkg-config finds libnfs.
packages=(
  cmake ninja-build g++ binutils clang libclang-rt-14-dev clang-format pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev
  dosbox mtools dosfstools
  libnfs-dev libnfs-utils nfs-ganesha nfs-ganesha-vfs rpcbind iproute2 util-linux mount
  groff-base mandoc man-db bsdextrautils
  dpkg-dev file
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
