#!/bin/sh
# Sets the fixed modification times of the sample diskette's files (git keeps no times), so that
# its listing shows the same dates on every machine. Times are local, as DIR shows them.
set -e
case "${1-}" in
  "") ;;
  -h | --help)
    echo "Usage: samples/touch-dates.sh [-h | --help]"
    echo "Gives the sample diskette's files their fixed modification times."
    exit 0 ;;
  *)
    printf "touch-dates.sh: unexpected argument '%s'\nUsage: samples/touch-dates.sh [-h | --help]\n" "$1" >&2
    exit 2 ;;
esac
dir="$(dirname "$0")/diskette"
stamp() { touch -d "$1" "$dir/$2"; }
stamp "1991-03-04 08:15:00" AUTOEXEC.BAT
stamp "1991-03-04 08:16:00" CONFIG.SYS
stamp "1993-06-14 09:12:00" LETTER1.TXT
stamp "1993-06-15 14:47:00" LETTER2.TXT
stamp "1993-06-14 12:00:00" NOTES.DOC
stamp "1992-11-30 17:05:00" PRICES.DAT
stamp "1993-01-08 10:30:00" INV1042.DAT
stamp "1993-07-01 00:20:00" README.TXT
