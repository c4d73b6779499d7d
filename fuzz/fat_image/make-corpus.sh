#!/usr/bin/env bash
# Makes the seed images in corpus/: tiny FAT12 volumes (one behind an MBR), and FAT16 and FAT32
# volumes cut off after their used part (the fuzz target reads the rest as zeros).
set -euo pipefail
cd "$(dirname "$0")"
export MTOOLS_SKIP_CHECK=1 TZ=UTC
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

put_le16() { # FILE OFFSET VALUE
    printf "\\x$(printf %02x $(($3 & 255)))\\x$(printf %02x $(($3 >> 8)))" |
        dd of="$1" bs=1 seek="$2" conv=notrunc status=none
}
file_of() { # NAME SIZE DATE
    head -c "$2" /dev/zero | tr '\0' x >"$work/$1"
    touch -d "$3" "$work/$1"
    echo "$work/$1"
}
fill_tree() { # IMAGE
    mmd -i "$1" ::/SUB ::/SUB/DEEP
    mcopy -m -i "$1" "$(file_of README.TXT 6 '2021-03-04 05:06:08')" ::/
    mcopy -m -i "$1" "$(file_of 'A long file name.text' 100 '1999-12-31 23:59:58')" ::/
    mcopy -m -i "$1" "$(file_of HIDDEN.SYS 10 '1980-01-01 00:00:00')" ::/
    mcopy -m -i "$1" "$(file_of GONE.TXT 10 '2000-01-01 00:00:00')" ::/
    mcopy -m -i "$1" "$(file_of X.C 20 '2107-12-31 23:59:58')" ::/SUB/DEEP/
    mcopy -m -i "$1" "$(file_of 'Another long one.c' 30 '2001-02-03 04:05:06')" ::/SUB/
    mattrib -i "$1" +h +s ::/HIDDEN.SYS
    mattrib -i "$1" +r ::/README.TXT
    mdel -i "$1" ::/GONE.TXT
}

rm -f corpus/*.img
mkdir -p corpus

# 64 KiB floppy: 1 reserved sector, one FAT of 1 sector, 16 root slots, data from sector 3.
mkfs.fat -F 12 -C -f 1 -r 16 -s 1 -R 1 -n SEED "$work/tree.img" 64 >/dev/null
fill_tree "$work/tree.img"
put_le16 "$work/tree.img" 19 16 # the volume ends after 16 sectors
head -c $((16 * 512)) "$work/tree.img" >corpus/fat12-tree.img

mkfs.fat -F 12 -C -f 1 -r 16 -s 1 -R 1 "$work/many.img" 64 >/dev/null
mmd -i "$work/many.img" ::/MANY
for i in $(seq -w 1 30); do : >"$work/F$i.TXT"; done
mcopy -i "$work/many.img" "$work"/F*.TXT ::/MANY/
mdel -i "$work/many.img" ::/MANY/F03.TXT ::/MANY/F17.TXT
put_le16 "$work/many.img" 19 8
head -c $((8 * 512)) "$work/many.img" >corpus/fat12-many.img

# The tree floppy as partition 1 (type 01h) of a disk, from sector 1.
{
    head -c 446 /dev/zero
    printf '\x80\x00\x00\x00\x01\x00\x00\x00\x01\x00\x00\x00\x10\x00\x00\x00'
    head -c 48 /dev/zero
    printf '\x55\xAA'
    cat corpus/fat12-tree.img
} >corpus/mbr-fat12.img

mkfs.fat -F 16 -C -f 1 -r 16 -s 1 -R 1 -n SEED16 "$work/fat16.img" 2200 >/dev/null
fill_tree "$work/fat16.img"
head -c $((32 * 512)) "$work/fat16.img" >corpus/fat16-head.img

mkfs.fat -F 32 -C -f 1 -s 1 -R 2 -b 0 -n SEED32 "$work/fat32.img" 33300 >/dev/null
fill_tree "$work/fat32.img"
head -c $((532 * 512)) "$work/fat32.img" >corpus/fat32-head.img
