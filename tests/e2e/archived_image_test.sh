#!/bin/bash
# Archived diskettes through key 1 of the whole program: a FAT12 image with files and a label,
# turned by dsktrans into the imaging tools' formats, must each leave the same TEMP, byte for byte,
# as the raw image it was made from; and reading an archive must not change it, not even its time.
set -euo pipefail

build=${QUORVENT_BUILD:?QUORVENT_BUILD must name the build directory}
export PATH="$PATH:/usr/sbin:/sbin"
command -v mkfs.fat >/dev/null && command -v mcopy >/dev/null && command -v dsktrans >/dev/null || {
  echo "SKIP: dosfstools, mtools and libdsk-utils are needed"
  exit 0
}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# Key 1 with drive A: set to $1, in a run folder of its own; prints that folder.
list() {
  local run
  run=$(mktemp -d "$work/run.XXXX")
  (cd "$run" && printf '1\033' | QUORVENT_DRIVE_A=$1 QUORVENT_LPT1=$run/label.prn \
    "$build/quorvent" >"$run/out.txt" 2>&1) || fail "the run on $1 ended with status $?"
  echo "$run"
}

image=$work/disk.img
mkfs.fat -C "$image" 720 -n ARCHIVE >/dev/null
printf 'Dear Sir,\r\n' >"$work/LETTER1.TXT"
head -c 30000 /dev/zero >"$work/REPORT.DOC"
touch -d '1993-06-14 09:12' "$work/LETTER1.TXT" "$work/REPORT.DOC"
mcopy -m -i "$image" "$work/LETTER1.TXT" "$work/REPORT.DOC" ::

raw=$(list "$image")
grep -q $'^ Volume in drive A is ARCHIVE    \r$' "$raw/TEMP" || fail "no volume line: $(cat -A "$raw/TEMP")"
grep -q '^LETTER1  TXT       11   6-14-93   9:12a' "$raw/TEMP" || fail "no LETTER1: $(cat -A "$raw/TEMP")"

# Every format dsktrans writes that libdsk reads back, each named as an archive names it, alone in
# a folder of its own.
mkdir "$work/archive"
for format in imd:disk.imd tele:disk.td0 copyqm:disk.cqm dsk:disk.dsk edsk:extended.dsk \
  ldbs:disk.ldbs qrst:disk.qrs; do
  type=${format%%:*}
  archived=$work/archive/${format#*:}
  dsktrans -itype raw -otype "$type" "$image" "$archived" >/dev/null 2>&1 ||
    fail "dsktrans could not write $type"
  touch -d '2001-02-03 04:05:06.789' "$archived"
  cp -p "$archived" "$work/original"
  before=$(stat -c %y "$archived")

  run=$(list "$archived")
  cmp "$raw/TEMP" "$run/TEMP" || fail "$type: TEMP differs: $(diff <(cat -A "$raw/TEMP") <(cat -A "$run/TEMP"))"
  cmp "$raw/out.txt" "$run/out.txt" || fail "$type: the program said: $(cat "$run/out.txt")"
  cmp "$archived" "$work/original" || fail "$type: the image was changed"
  [ "$(stat -c %y "$archived")" = "$before" ] || fail "$type: the image's time was changed"
  [ "$(ls -A "$work/archive")" = "${format#*:}" ] || fail "$type: beside it now: $(ls -A "$work/archive")"
  rm "$archived"
done
echo "PASS"
