#!/bin/bash
# A floppy image as drive A: of the whole program. Key 1 lists it through the interpreter, key 3
# prints a label, ESC ends. The label's summary line must carry the image's own file count and
# the free space that mtools reports for it.
set -euo pipefail

build=${QUORVENT_BUILD:?QUORVENT_BUILD must name the build directory}
command -v mkfs.fat >/dev/null && command -v mcopy >/dev/null || {
  echo "SKIP: dosfstools and mtools are needed"
  exit 0
}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() {
  echo "FAIL: $*" >&2
  exit 1
}

image=$work/disk.img
mkfs.fat -C "$image" 1440 -n QVTEST >/dev/null
printf 'first file\r\n' >"$work/ALPHA.TXT"
head -c 5000 /dev/zero >"$work/BETA.DAT"
printf 'hidden\r\n' >"$work/SECRET.SYS"
touch -d '1993-06-14 09:12' "$work/ALPHA.TXT" "$work/BETA.DAT" "$work/SECRET.SYS"
mcopy -m -i "$image" "$work/ALPHA.TXT" "$work/BETA.DAT" "$work/SECRET.SYS" ::
MTOOLS_NO_VFAT=1 mattrib -i "$image" +h ::SECRET.SYS
free=$(mdir -i "$image" :: | sed -n 's/^ *\([0-9][0-9 ]*\) bytes free.*/\1/p' | tr -d ' ')
[ -n "$free" ] || fail "mdir gave no free space"

mkdir "$work/run"
cd "$work/run"
printf '13IMAGE DISK\rfrom an image\rtwo files\r1\r\033' |
  QUORVENT_DRIVE_A=$image QUORVENT_LPT1=$work/run/label.prn "$build/quorvent" >"$work/out.txt" ||
  fail "the run ended with status $? and output: $(cat "$work/out.txt")"

grep -q $'^ Volume in drive A is QVTEST     \r$' TEMP || fail "no volume line in TEMP: $(cat -A TEMP)"
grep -q '^ALPHA    TXT       12   6-14-93   9:12a' TEMP || fail "no ALPHA line: $(cat -A TEMP)"
! grep -q SECRET TEMP || fail "the hidden file is listed"

date=$(date +%m-%d-%Y)
summary=$(printf ' 2 File(s)   %s  %s bytes free\r' "$date" "$free")
grep -qF -- "$summary" label.prn || fail "no summary line '$summary' in: $(cat -A label.prn)"
cells=$'ALPHA    TXT   BETA     DAT   '
grep -qF -- "$cells" label.prn || fail "no file cells in the label"
echo "PASS"
