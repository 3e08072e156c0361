#!/bin/bash
# Remakes the libdsk fuzz seed corpus in libdsk_corpus/: one small FAT12 diskette with a label and
# a file, turned by dsktrans into each format it writes that libdsk reads back (the CPCEMU DSK is
# left out: its extended twin has the same layout). Run by hand; the images are kept in the
# repository.
set -euo pipefail
export PATH="$PATH:/usr/sbin:/sbin" MTOOLS_SKIP_CHECK=1
out="$(cd "$(dirname "$0")" && pwd)/libdsk_corpus"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$out"
printf 'Dear Sir,\r\n' >"$work/letter"
touch -d '1993-06-14 09:12' "$work/letter"
mkfs.fat -i 12345678 -n SEED -C "$work/seed.img" 160 >/dev/null
mcopy -m -i "$work/seed.img" "$work/letter" ::LETTER1.TXT
for type in imd tele copyqm qrst ldbs edsk; do
  rm -f "$out/seed.$type"
  dsktrans -itype raw -otype "$type" "$work/seed.img" "$out/seed.$type" >/dev/null 2>&1
done
