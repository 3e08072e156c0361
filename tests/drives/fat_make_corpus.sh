#!/bin/bash
# Remakes the fuzz seed corpus in fat_corpus/: small images made by dosfstools and mtools, each
# with a different geometry and the entry kinds a root holds (label, long names, hidden, system,
# a folder, a deleted file). Run by hand; the images are kept in the repository.
set -euo pipefail
export PATH="$PATH:/usr/sbin:/sbin" MTOOLS_SKIP_CHECK=1
out="$(cd "$(dirname "$0")" && pwd)/fat_corpus"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$out"
printf 'Dear Sir,\r\n' >"$work/letter"
head -c 3000 /dev/zero | tr '\0' 'x' >"$work/report"
touch -d '1993-06-14 09:12' "$work/letter" "$work/report"

fill() {  # fill IMAGE: the same handful of entries on every image
  mlabel -i "$1" ::SEED
  mcopy -m -i "$1" "$work/letter" ::LETTER1.TXT
  mcopy -m -i "$1" "$work/report" ::REPORT.DOC
  mcopy -m -i "$1" "$work/letter" "::A long name.txt"
  mcopy -m -i "$1" "$work/letter" ::HIDDEN.DAT
  mattrib -i "$1" +h ::HIDDEN.DAT
  mcopy -m -i "$1" "$work/letter" ::IO.SYS
  mattrib -i "$1" +s ::IO.SYS
  mcopy -m -i "$1" "$work/report" ::GONE.TXT
  mmd -i "$1" ::SUB
  mdel -i "$1" ::GONE.TXT
}

format() {  # format NAME KILOBYTES MKFS-OPTIONS...
  local image="$out/$1.img" kilobytes="$2"
  shift 2
  rm -f "$image"
  mkfs.fat "$@" -i 12345678 -C "$image" "$kilobytes" >/dev/null
}

format fat12_64k 64 -F 12 && fill "$out/fat12_64k.img"
format fat12_4096_byte_sectors 200 -F 12 -S 4096 && fill "$out/fat12_4096_byte_sectors.img"
format fat12_one_fat 64 -F 12 -f 1 -s 4 -r 16 && fill "$out/fat12_one_fat.img"
format fat12_empty 64 -F 12 -s 1 -r 32

# FAT16 needs 4085 clusters: with the 512-byte sectors mkfs.fat insists on that is 2 MB, so this
# one is built here with 128-byte sectors, the smallest there are (532 KB).
python3 - "$out/fat16_128_byte_sectors.img" <<'PY'
import struct, sys
bps, fat_sectors, root_entries, clusters = 128, 64, 8, 4090
root_sectors = root_entries * 32 // bps
total = 1 + fat_sectors + root_sectors + clusters
image = bytearray(total * bps)
image[0:3] = b"\xEB\x3C\x90"
image[3:11] = b"SEED    "
struct.pack_into("<HBHBHHBHHHI", image, 0x0B, bps, 1, 1, 1, root_entries, total, 0xF8,
                 fat_sectors, 9, 2, 0)
fat = bps
for n, value in ((0, 0xFFF8), (1, 0xFFFF), (2, 3), (3, 0xFFFF), (4, 0xFFF7), (clusters + 1, 0xFFFF)):
    struct.pack_into("<H", image, fat + 2 * n, value)
root = (1 + fat_sectors) * bps
def entry(i, name, attributes, time=0, date=0, cluster=0, size=0):
    struct.pack_into("<11sB10xHHHI", image, root + 32 * i, name, attributes, time, date, cluster,
                     size)
stamp = dict(time=(9 << 11) | (12 << 5), date=(13 << 9) | (6 << 5) | 14)
entry(0, b"SEED       ", 0x08, **stamp)
entry(1, b"Ax\0y\0z\0\0\0\xff\xff", 0x0F)
entry(2, b"AXYZ    TXT", 0x20, cluster=2, size=200, **stamp)
entry(3, b"\xe5ONE    TXT", 0x20, cluster=5, size=10, **stamp)
entry(4, b"\x05SCAPE  TXT", 0x21, **stamp)
entry(5, b"HIDDEN  DAT", 0x02, **stamp)
open(sys.argv[1], "wb").write(image)
PY
