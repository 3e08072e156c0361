#!/usr/bin/env bash
# The Debian package as a user gets it: made with cpack from the build tree, unpacked into a
# scratch root (never installed into this system), its control data checked, and a piped label
# job run with the unpacked programs, which must print the same bytes as the build's own.
set -u
build=${QUORVENT_BUILD:-$(cd "$(dirname "$0")/../.." && pwd)/build}
source=${QUORVENT_SOURCE:-$(cd "$(dirname "$0")/../.." && pwd)}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

if ! cpack -G DEB -B "$work/package" --config "$build/CPackConfig.cmake" >"$work/cpack.log" 2>&1; then
  cat "$work/cpack.log"
  echo "FAIL: cpack"
  exit 1
fi
deb=$(echo "$work"/package/quorvent_*.deb)
[ -f "$deb" ] || { echo "FAIL: no package in $work/package"; exit 1; }

control=$(dpkg-deb -f "$deb" Package Depends)
for needed in "Package: quorvent" libncursesw6 libcairo2 libc6 libsqlite3-0 libarchive13; do
  grep -q "$needed" <<<"$control" || fail "control data lacks $needed: $control"
done

dpkg-deb -x "$deb" "$work/root"
for file in bin/quorvent bin/quorvent-command bin/quorvent-preview bin/quorvent-catalogue; do
  [ -e "$work/root/usr/$file" ] || fail "the package lacks /usr/$file"
done
for page in quorvent quorvent-command quorvent-preview quorvent-catalogue; do
  gzip -dc "$work/root/usr/share/man/man1/$page.1.gz" | grep -q '^\.Dt' ||
    fail "the package lacks the manual page $page(1)"
done
copyright=$work/root/usr/share/doc/quorvent/copyright
grep -q "^License: Expat" "$copyright" 2>/dev/null || fail "the package lacks its copyright file"
grep -q "^ Permission is hereby granted" "$copyright" 2>/dev/null ||
  fail "the copyright file lacks the licence text"
# Its own diskette sheets, enough without glabels-data (which pulls a desktop's packages, so it
# is only suggested): a label stream onto Avery 5196 from them alone.
grep -q "glabels-data" <<<"$(dpkg-deb -f "$deb" Suggests)" || fail "the package does not suggest glabels-data"
[ -z "$(dpkg-deb -f "$deb" Recommends)" ] || fail "the package recommends: $(dpkg-deb -f "$deb" Recommends)"
own="$work/root/usr/share/quorvent/templates"
"$work/root/usr/bin/quorvent-preview" --templates "$own" --list-templates >"$work/own-list" 2>&1
for sheet in "Avery 5196" "Avery 6490" "Avery 7664" "Avery 8666" "Hama 50465" "Herma 8803" \
  "Worldlabel WL-225"; do
  grep -q "^$sheet" "$work/own-list" || fail "the package's own templates lack $sheet: $(cat "$work/own-list")"
done
"$build/preview_sample_stream" >"$work/sample.prn" &&
  "$work/root/usr/bin/quorvent-preview" --templates "$own" --template "Avery 5196" \
    -o "$work/sheet.pdf" <"$work/sample.prn" ||
  fail "a sheet from the package's own templates: status $?"
"$work/root/usr/bin/quorvent" --version | grep -q '^quorvent ' || fail "quorvent --version"
"$work/root/usr/bin/quorvent-catalogue" --version | grep -q '^quorvent-catalogue ' ||
  fail "quorvent-catalogue --version"

# The catalogue's commands other than find, show and note live in its module, in the package's library
# folder; find loads neither the archive nor the drawing libraries.
[ -n "$(find "$work/root/usr/lib" -name quorvent-catalogue-commands.so)" ] ||
  fail "the package lacks the catalogue's module"
[ -n "$(find "$work/root/usr/lib" -name quorvent-catalogue-scan.so)" ] ||
  fail "the package lacks the catalogue's scan module"
# A catalogue of its own (never the user's): the sample diskette, scanned as a drive.
QUORVENT_CATALOGUE="$work/catalogue.sqlite" "$work/root/usr/bin/quorvent-catalogue" scan \
  --drive "$source/samples/diskette" >"$work/scan" 2>&1 ||
  fail "quorvent-catalogue scan (in the module): $(cat "$work/scan")"
QUORVENT_CATALOGUE="$work/catalogue.sqlite" "$work/root/usr/bin/quorvent-catalogue" sheets \
  --templates "$own" >"$work/sheets" 2>&1 ||
  fail "quorvent-catalogue sheets (in the module): $(cat "$work/sheets")"
QUORVENT_CATALOGUE="$work/catalogue.sqlite" LD_DEBUG=libs \
  "$work/root/usr/bin/quorvent-catalogue" find NOSUCHNAME >/dev/null 2>"$work/find-libs"
! grep -E -q "libarchive|libcairo|libxml2" "$work/find-libs" ||
  fail "quorvent-catalogue find loaded the module's libraries"

# One label of the sample diskette; the installed quorvent starts the installed interpreter.
label_job() {  # label_job FOLDER PROGRAM
  mkdir -p "$work/$1"
  (cd "$work/$1" &&
    printf '13PACKAGED DISK\rFirst comment\rSecond comment\r1\r\033' |
    env -u COMSPEC QUORVENT_DRIVE_A="$source/samples/diskette" QUORVENT_LPT1=label.prn "$2" \
      >/dev/null) || fail "$1: status $?"
}
label_job installed "$work/root/usr/bin/quorvent"
label_job built "$build/quorvent"
[ -s "$work/installed/label.prn" ] || fail "the installed program printed nothing"
cmp -s "$work/installed/label.prn" "$work/built/label.prn" ||
  fail "the installed program printed other bytes than the build's"
grep -q "PACKAGED DISK" "$work/installed/label.prn" || fail "no disk name on the label"
grep -q "AUTOEXEC.BAT" "$work/installed/label.prn" || fail "no file names on the label: the listing failed"

# libcups comes with the CUPS module, which the installed program finds in the package's library
# folder, and only for a cups: destination: the package suggests it and does not depend on it,
# so that a machine without CUPS gets no CUPS client library and what that pulls in (D-Bus).
module=$(find "$work/root/usr/lib" -name quorvent-cups.so)
[ -n "$module" ] || fail "the package lacks the CUPS module"
! grep -q "libcups2" <<<"$control" || fail "the package depends on libcups2: $control"
grep -q "libcups2 (>= " <<<"$(dpkg-deb -f "$deb" Suggests)" ||
  fail "the package does not suggest libcups2 (the CUPS module's): $(dpkg-deb -f "$deb" Suggests)"
(cd "$work/installed" &&
  printf '3PACKAGED DISK\r\r\r1\r' |
  CUPS_SERVER="$work/none.sock" QUORVENT_LPT1=cups:Q "$work/root/usr/bin/quorvent" \
    >/dev/null 2>"$work/cups.err")
grep -q "cannot reach the scheduler" "$work/cups.err" ||
  fail "the installed program did not load its CUPS module: $(cat "$work/cups.err")"
(cd "$work/installed" &&
  printf '3PACKAGED DISK\r\r\r1\r\033' |
  LD_DEBUG=libs QUORVENT_LPT1=label.prn "$work/root/usr/bin/quorvent" >/dev/null 2>"$work/libs")
! grep -q "libcups" "$work/libs" || fail "a run that prints to a file loaded libcups"

# Installed into a minimal Debian 12 (the packages of priority required and the essential ones,
# with what they depend on, as this machine has them), it brings libraries only: no systemd,
# D-Bus or dconf, which a recommended desktop package would pull in. apt-get only simulates.
if ls /var/lib/apt/lists/*_Packages* >/dev/null 2>&1; then
  seeds=$(dpkg-query -W -f='${Package} ${Priority} ${Essential} ${db:Status-Status}\n' |
    awk '$4 == "installed" && ($2 == "required" || $3 == "yes") { print $1 }')
  # shellcheck disable=SC2086 # one word per package
  base=$(apt-cache depends --recurse --installed --no-recommends --no-suggests --no-conflicts \
    --no-breaks --no-replaces --no-enhances $seeds 2>/dev/null | grep -v '^[ <]' | sort -u)
  # shellcheck disable=SC2086
  dpkg-query -s $base >"$work/minimal-status" 2>/dev/null
  : >"$work/minimal-extended"
  if apt-get -s -o Dir::State::status="$work/minimal-status" \
    -o Dir::State::extended_states="$work/minimal-extended" install "$deb" >"$work/minimal" 2>&1; then
    pulled=$(awk '/^Inst / { print $2 }' "$work/minimal")
    grep -E -x 'systemd|systemd-sysv|dbus|dbus-daemon|dconf-service|dconf-gsettings-backend' \
      <<<"$pulled" && fail "a minimal system gets: $(tr '\n' ' ' <<<"$pulled")"
  else
    fail "apt-get cannot install the package into a minimal system: $(cat "$work/minimal")"
  fi
else
  echo "no package lists (apt-get update): the install into a minimal system is not checked"
fi

[ "$failures" = 0 ] && echo "PASS"
exit $((failures != 0))
